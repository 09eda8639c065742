/*
 * Turns argument strings into a CaptureOptions by looking up each option in a table of handlers
 * that convert the value and store it. parse() walks the arguments from left to right, so a later
 * option overwrites what an earlier one set, and checks completeness only at the end. The
 * conversion helpers report bad values through reject(), which puts the option's name in front of
 * the reason. The table is built once and shared between calls, while the options being filled
 * belong to a single call.
 */
#include "mkrrtp/command_line.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

// One day. It bounds the duration, the start offsets and the other media times, and --start-time
// stays three such days below the 32-bit limit of the capture's seconds field.
constexpr int64_t kMaxSeconds = 24 * 3600;

// Being noreturn matters to the callers: they go on to use a parsed value or dereference an
// optional directly after the check, without a branch for the failed case.
[[noreturn]] void reject(const std::string& option, const std::string& why)
{
    throw std::invalid_argument(option + ": " + why);
}

// Parses the whole text as one integer of type T and checks it against the inclusive range
// low..high. T must be able to hold both bounds. Leading spaces and a plus sign are refused,
// because std::from_chars does not skip them.
template <typename T>
T integer(const std::string& option, const std::string& text, T low, T high)
{
    T value{};
    int base = 10;
    std::string_view digits = text;
    // std::from_chars does not accept a 0x prefix even in base 16, so it is removed here: "0x1F"
    // is parsed as "1F" and gives 31. A bare "0x" leaves no digits and is rejected below.
    if (digits.starts_with("0x") || digits.starts_with("0X"))
    {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Overflow of T is tested first so that it gets the fitting message: 70000 for a 16-bit port
    // is reported as out of range, not as something other than a number.
    if (error == std::errc::result_out_of_range)
        reject(option, "out of range: " + text);
    // Comparing end with the end of the text catches trailing characters: "20ms" parses as 20 but
    // stops at the "m".
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        reject(option, "not a number: " + text);
    if (value < low || value > high)
        reject(option, "out of range: " + text);
    return value;
}

// The floating-point counterpart of integer(), also with inclusive bounds. It takes what std::stod
// takes, so "1e3" is 1000 and leading white space is allowed.
double decimal(const std::string& option, const std::string& text, double low, double high)
{
    size_t used = 0;
    double value = 0;
    try
    {
        // std::stod throws both for text without a number and for values a double cannot hold; the
        // two cases end in the same message.
        value = std::stod(text, &used);
    }
    catch (const std::exception&)
    {
        reject(option, "not a number: " + text);
    }
    // The finite test must come before the range test: both comparisons are false for a NaN, so
    // "nan" would pass as being within the range.
    if (used != text.size() || !std::isfinite(value))
        reject(option, "not a number: " + text);
    if (value < low || value > high)
        reject(option, "out of range: " + text);
    return value;
}

Codec codec(const std::string& option, const std::string& text)
{
    const std::optional<Codec> value = codecFromName(text);
    if (!value)
        reject(option, "unknown codec " + text + " (pcmu, pcma, g729, g729b)");
    return *value;
}

// The range alone would let 25 through; the remainder test narrows it to 10, 20 and 30.
int ptime(const std::string& option, const std::string& text)
{
    const int value = integer<int>(option, text, 10, 30);
    if (value % 10 != 0)
        reject(option, "packet time must be 10, 20 or 30");
    return value;
}

// Splits the text at its last colon and parses the two halves separately. The port goes through
// integer(), so it may also be written in hex.
Endpoint endpoint(const std::string& option, const std::string& text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        reject(option, "expected IP:PORT, got " + text);
    in_addr addr{};
    // inet_pton returns 1 only for a valid dotted address; host names are not resolved.
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &addr) != 1)
        reject(option, "bad IPv4 address in " + text);
    // The RTCP port is the next one, so the last port cannot carry RTP.
    const auto port = integer<uint16_t>(option, text.substr(colon + 1), 1, 65534);
    // inet_pton stores the address in network order, while Flow keeps addresses in host order,
    // hence the conversion.
    return Endpoint{ntohl(addr.s_addr), port};
}

// The RTP payload type field has 7 bits, which gives the upper limit of 127. Voice types are
// refused because a recording reader would decode the foreign packets as speech.
int foreignPayloadType(const std::string& option, const std::string& text)
{
    const int value = integer<int>(option, text, 0, 127);
    if (isVoicePayloadType(value))
        reject(option, "payload type " + text + " is a voice type, not a foreign one");
    return value;
}

using Handler = std::function<void(CaptureOptions&, const std::string& option, const std::string& value)>;

// Tells parse() how to treat one option. takesValue decides whether the next argument is consumed;
// when it is false, the handler receives an empty value and ignores it.
struct Option
{
    bool takesValue;
    Handler handle;
};

// Returns the same map on each call, which parse() relies on when it compares an iterator from
// find() with end(). A handler changes only the CaptureOptions passed to it, so the shared table
// stays constant. A new option needs an entry here and a description in helpText().
const std::map<std::string, Option>& optionTable()
{
    using S = CaptureOptions;
    using Str = const std::string&;
    static const std::map<std::string, Option> table = {
        {"-o", {true, [](S& s, Str, Str v) { s.outputPath = v; }}},
        {"--output", {true, [](S& s, Str, Str v) { s.outputPath = v; }}},
        {"--in-a",
         {true,
          [](S& s, Str, Str v) {
              // The whole audio description is replaced, so the last audio option for a direction
              // wins: after --tone-a 440 --in-a x.wav only the file remains. The path is stored
              // here without being opened.
              s.a.audio = {AudioInput::Kind::kWavFile, v, 0};
          }}},
        {"--in-b",
         {true,
          [](S& s, Str, Str v) {
              s.b.audio = {AudioInput::Kind::kWavFile, v, 0};
          }}},
        {"--tone-a",
         {true,
          [](S& s, Str o, Str v) {
              // The upper limit keeps the tone below 4000 Hz, half of the 8 kHz sample rate; a
              // higher tone would alias to a lower one.
              s.a.audio = {AudioInput::Kind::kTone, {}, decimal(o, v, 0, 3999)};
          }}},
        {"--tone-b",
         {true,
          [](S& s, Str o, Str v) {
              s.b.audio = {AudioInput::Kind::kTone, {}, decimal(o, v, 0, 3999)};
          }}},
        {"--silence-a",
         {false,
          [](S& s, Str, Str) {
              s.a.audio = {AudioInput::Kind::kSilence, {}, 0};
          }}},
        {"--silence-b",
         {false,
          [](S& s, Str, Str) {
              s.b.audio = {AudioInput::Kind::kSilence, {}, 0};
          }}},
        {"--silence",
         {false,
          [](S& s, Str, Str) {
              s.a.audio = {AudioInput::Kind::kSilence, {}, 0};
              // Direction B gets a copy, so a later --tone-b or --in-b changes B and leaves A
              // silent.
              s.b.audio = s.a.audio;
          }}},
        {"--duration", {true, [](S& s, Str o, Str v) { s.durationSeconds = decimal(o, v, 0.01, kMaxSeconds); }}},
        {"--amplitude", {true, [](S& s, Str o, Str v) { s.amplitude = integer<int>(o, v, 0, 32767); }}},
        {"--codec", {true, [](S& s, Str o, Str v) { s.a.codec = s.b.codec = codec(o, v); }}},
        {"--codec-b", {true, [](S& s, Str o, Str v) { s.b.codec = codec(o, v); }}},
        {"--ptime", {true, [](S& s, Str o, Str v) { s.a.ptimeMs = s.b.ptimeMs = ptime(o, v); }}},
        {"--ptime-b", {true, [](S& s, Str o, Str v) { s.b.ptimeMs = ptime(o, v); }}},
        {"--start-a",
         {true, [](S& s, Str o, Str v) { s.a.startOffsetMs = integer<int64_t>(o, v, 0, kMaxSeconds * 1000); }}},
        {"--start-b",
         {true, [](S& s, Str o, Str v) { s.b.startOffsetMs = integer<int64_t>(o, v, 0, kMaxSeconds * 1000); }}},
        {"--start-time",
         {true,
          [](S& s, Str o, Str v) { s.startTimeSeconds = integer<int64_t>(o, v, 0, UINT32_MAX - 3 * kMaxSeconds); }}},
        {"--addr-a", {true, [](S& s, Str o, Str v) { s.endpointA = endpoint(o, v); }}},
        {"--addr-b", {true, [](S& s, Str o, Str v) { s.endpointB = endpoint(o, v); }}},
        {"--ssrc-a", {true, [](S& s, Str o, Str v) { s.a.ssrc = integer<uint32_t>(o, v, 0, UINT32_MAX); }}},
        {"--ssrc-b", {true, [](S& s, Str o, Str v) { s.b.ssrc = integer<uint32_t>(o, v, 0, UINT32_MAX); }}},
        {"--seed", {true, [](S& s, Str o, Str v) { s.seed = integer<uint64_t>(o, v, 0, UINT64_MAX); }}},
        {"--jitter", {true, [](S& s, Str o, Str v) { s.impairments.jitterMs = decimal(o, v, 0, 10000); }}},
        {"--loss", {true, [](S& s, Str o, Str v) { s.impairments.lossPercent = decimal(o, v, 0, 100); }}},
        {"--reorder", {true, [](S& s, Str o, Str v) { s.impairments.reorderPercent = decimal(o, v, 0, 100); }}},
        {"--duplicate", {true, [](S& s, Str o, Str v) { s.impairments.duplicatePercent = decimal(o, v, 0, 100); }}},
        {"--ssrc-change-at",
         {true, [](S& s, Str o, Str v) { s.impairments.ssrcChangeAtSeconds = decimal(o, v, 0, kMaxSeconds); }}},
        {"--foreign-pt",
         {true, [](S& s, Str o, Str v) { s.impairments.foreignPayloadType = foreignPayloadType(o, v); }}},
        {"--foreign-every",
         {true, [](S& s, Str o, Str v) { s.impairments.foreignEvery = integer<int>(o, v, 1, 1000000); }}},
        {"--rtcp",
         {true, [](S& s, Str o, Str v) { s.impairments.rtcpIntervalSeconds = decimal(o, v, 0, kMaxSeconds); }}},
        {"--wrap-at", {true, [](S& s, Str o, Str v) { s.impairments.wrapAtSeconds = decimal(o, v, 0, kMaxSeconds); }}},
        {"--nanosecond", {false, [](S& s, Str, Str) { s.format.nanosecond = true; }}},
        {"--big-endian", {false, [](S& s, Str, Str) { s.format.bigEndian = true; }}},
        {"--snaplen", {true, [](S& s, Str o, Str v) { s.format.snaplen = integer<uint32_t>(o, v, 1, 262144); }}},
        {"--truncate-last",
         {true, [](S& s, Str o, Str v) { s.truncateLastBytes = integer<uint32_t>(o, v, 1, 65535 + 16); }}},
    };
    return table;
}

// Runs after the last argument, since options may come in any order. Direction B may stay without
// audio, whereas direction A and the output path are required. An explicitly empty path counts as
// none.
void checkComplete(const CaptureOptions& options)
{
    if (options.outputPath.empty())
        throw std::invalid_argument("no output file: give -o FILE.rrtp");
    if (options.a.audio.kind == AudioInput::Kind::kNone)
    {
        throw std::invalid_argument("no audio for direction A: give --in-a, --tone-a, --silence-a or --silence");
    }
}

} // namespace

// Looks through all arguments, whatever their position. The option table has no entry for help, so
// this must be asked before parse(), which would throw for -h as an unknown option.
bool CommandLine::asksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
    {
        if (arg == "-h" || arg == "--help")
            return true;
    }
    return false;
}

CaptureOptions CommandLine::parse(const std::vector<std::string>& args)
{
    CaptureOptions options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        // The lookup needs the full option name as its own argument: neither abbreviations nor the
        // form --codec=g729 are found.
        const auto found = optionTable().find(args[i]);
        if (found == optionTable().end())
            throw std::invalid_argument("unknown option " + args[i] + " (see --help)");
        // The reference is bound before i moves on to the value, so it still names the option in
        // later error messages.
        const std::string& name = args[i];
        const Option& option = found->second;
        std::string value;
        if (option.takesValue)
        {
            // Checked before the index advances, as the last argument has no successor to read.
            if (i + 1 == args.size())
                reject(name, "needs a value");
            // The next argument is taken as the value whatever it looks like. "--amplitude -5"
            // therefore reaches the handler and fails there as out of range, not as an unknown
            // option.
            value = args[++i];
        }
        option.handle(options, name, value);
    }
    checkComplete(options);
    return options;
}

// The text is a literal with static lifetime, so callers must not free it. Its ranges are typed by
// hand and have to be changed together with the limits in optionTable().
const char* CommandLine::helpText()
{
    return R"(Usage: mkrrtp -o FILE.rrtp AUDIO-A [AUDIO-B] [OPTIONS]

Writes a recording capture (.rrtp): a classic libpcap file, link type RAW
(101), of IPv4/UDP/RTP packets made from 8 kHz audio in one or two
directions (A sends from --addr-a to --addr-b, B the other way). The same
options and seed always give the same file.

Audio (direction A is required, B is optional):
  --in-a FILE, --in-b FILE    16-bit PCM mono 8 kHz WAV file
  --tone-a HZ, --tone-b HZ    sine tone (0..3999 Hz)
  --silence-a, --silence-b    silence
  --silence                   silence in both directions
  --duration SECONDS          length of generated audio (default 5); with a
                              WAV file, cuts or pads it with silence
  --amplitude N               tone peak, 0..32767 (default 8000)

Streams:
  --codec NAME                pcmu (PT 0), pcma (PT 8), g729 (PT 18) or
                              g729b (PT 18 with Annex B: silence descriptions
                              and gaps in quiet parts) for both (default pcmu)
  --codec-b NAME              direction B's codec
  --ptime MS                  packet time 10, 20 or 30 for both (default 20)
  --ptime-b MS                direction B's packet time
  --start-a MS, --start-b MS  time of the direction's first packet after the
                              capture start (default 0)
  --start-time SECONDS        capture start, Unix time (default 1700000000)
  --addr-a IP:PORT            A's address and RTP port (default 10.0.0.1:40000)
  --addr-b IP:PORT            B's address and RTP port (default 10.0.0.2:50000)
  --ssrc-a N, --ssrc-b N      SSRC, decimal or 0x-hex (default: from the seed;
                              the first sequence number and timestamp always
                              come from the seed unless --wrap-at is given)

Impairments (each direction; choices come from --seed):
  --seed N                    seed of every random choice (default 1)
  --jitter MS                 each packet is captured 0..MS ms late; packets
                              may then change order
  --loss PERCENT              packets lost
  --reorder PERCENT           a packet is captured after the next one
  --duplicate PERCENT         a packet is captured twice, 1 us apart
  --ssrc-change-at SECONDS    from this media time on, the sender uses a new
                              SSRC and new sequence and timestamp origins
  --foreign-pt PT             adds packets of this payload type (not 0, 8 or
                              18; 13 is comfort noise) under their own SSRC,
                              half a packet time after voice packets
  --foreign-every N           one foreign packet per N voice packets (default 10)
  --rtcp SECONDS              RTCP sender report + CNAME at this interval, on
                              the RTP ports + 1 (default 0: none)
  --wrap-at SECONDS           sequence number and timestamp both pass 0 at
                              this media time

File:
  -o, --output FILE           capture to write (required)
  --nanosecond                nanosecond time stamps (magic a1b23c4d)
  --big-endian                big-endian headers (default: little-endian)
  --snaplen N                 snapshot length: records keep at most N bytes of
                              each packet, the full length stays in the record
                              header (default 65535)
  --truncate-last BYTES       cut this many bytes off the end of the file,
                              inside the last record (its 16-byte header
                              included), as an unfinished download leaves it
  -h, --help                  this text
)";
}
