/*
 * Turns one transcript element into a HistoryMsg and back, and formats a message as a readable
 * line. Parsing goes strictly left to right: one ElementReader is handed from readHead to
 * readSender to readBody, each consuming its part of the text, so their order is the order of the
 * format. The first piece that does not fit ends the parse with false. The writer must produce
 * exactly the delimiters that the readers expect, so a change to either side needs the same change
 * in the other.
 */
#include "viewer/windows/web_chat_session_history_format.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "esl/esl_debug_group.h"
#include "ipc/text/ipc_id_text.h"
#include "support/text/string_tools.h"

ESL_DEBUG_GROUP(wcs_utils)

namespace {

const int supportedVersion = 1;
const unsigned lowSixteenBits = 0xFFFF;

// Reads the pieces of one element in order; each value runs to the closing
// delimiter that follows it, wherever that is.
class ElementReader
{
public:
    // Both members refer to the caller's string without copying it, so that string must outlive
    // the reader and every view taken from it.
    explicit ElementReader(const ESL_String& text) : _whole(text), _rest(text.c_str(), text.length()) {}

    // The expected characters must come next.
    bool expect(std::string_view piece)
    {
        // The substr shortens itself when less text is left, so input that ends early compares
        // unequal; a mismatch consumes nothing.
        if (_rest.substr(0, piece.size()) == piece)
        {
            _rest.remove_prefix(piece.size());
            return true;
        }
        return missing(piece);
    }

    // The value up to the closing delimiter, which is consumed too.
    bool valueTo(std::string_view delimiter, std::string_view& value)
    {
        const size_t end = findBytes(_rest, delimiter);
        if (end == std::string_view::npos)
            return missing(delimiter);
        value = _rest.substr(0, end);
        _rest.remove_prefix(end + delimiter.size());
        return true;
    }

    // The next character, consumed.
    bool next(char& c)
    {
        if (_rest.empty())
            return false;
        c = _rest.front();
        _rest.remove_prefix(1);
        return true;
    }

    const char* whole() const { return _whole.c_str(); }

private:
    bool missing(std::string_view piece)
    {
        // A view need not end in a null character, which %s requires, hence the copy.
        const std::string expected(piece);
        ESL_DEBUG_PRINT(1, "str2hmsg could not find %s in %s\n", expected.c_str(), _whole.c_str());
        return false;
    }

    const ESL_String& _whole;
    std::string_view _rest;
};

// Like the standard decimal conversions: white space, a sign, the leading
// digits; no digits give 0. Out of range saturates.
int intNumber(std::string_view text)
{
    const std::string copy(text);
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    // The value is clamped before it is narrowed: "3000000000" gives 2147483647 instead of
    // wrapping to a negative number.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The time is written unsigned; read it the same way so that every value
// reads back as it was written.
unsigned long long timeNumber(std::string_view text)
{
    const std::string copy(text);
    // A time of -1 is written as 18446744073709551615; a signed conversion would saturate on that,
    // while this one keeps all its bits and the cast in readBody gives -1 again.
    return std::strtoull(copy.c_str(), nullptr, 10);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One unsigned decimal number as "%u" reads it, leading white space only when
// allowed; false without digits.
bool unsignedField(std::string_view& text, bool skipSpace, unsigned long& value)
{
    size_t at = 0;
    if (skipSpace)
    {
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
            ++at;
    }
    // The sign is stepped over only to check that a digit follows; the copy below starts at the
    // sign, so strtoul still applies it.
    size_t digits = at;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    if (digits >= text.size() || !isDigit(text[digits]))
        return false;
    size_t end = digits;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    const std::string copy(text.substr(at, end - at));
    value = std::strtoul(copy.c_str(), nullptr, 10);
    // The text moves on only after success and then starts at the first character after the
    // digits, where senderIdFrom looks for the dot.
    text.remove_prefix(end);
    return true;
}

// Gives the invalid id for malformed text, which does not fail the element. "12.7" gives 12 and 7;
// each number keeps its low 16 bits, so "65537.2" gives 1 and 2. Text after the second number is
// ignored.
TID senderIdFrom(std::string_view text)
{
    unsigned long idx = 0;
    unsigned long hash = 0;
    if (!unsignedField(text, true, idx) || text.empty() || text.front() != '.')
        return TID_invalid();
    text.remove_prefix(1);
    if (!unsignedField(text, false, hash))
        return TID_invalid();
    return TID{static_cast<u_short>(idx & lowSixteenBits), static_cast<u_short>(hash & lowSixteenBits)};
}

ESL_String bytes(std::string_view text)
{
    return ESL_String(text.data(), text.size(), 0);
}

bool readHead(ElementReader& reader)
{
    std::string_view version;
    if (!reader.expect(kHistoryMsgHead) || !reader.valueTo("\">", version))
        return false;
    if (intNumber(version) == supportedVersion)
        return true;
    const std::string versionText(version);
    ESL_DEBUG_PRINT(1, "str2hmsg unsupported version '%s' (must be %d) in %s\n", versionText.c_str(), supportedVersion,
                    reader.whole());
    return false;
}

bool readSender(ElementReader& reader, HistoryMsg& msg)
{
    std::string_view type, state, name, id;
    // Inner values end at a quote followed by a space, so a name such as a"b is read whole.
    if (!reader.expect("<s t=\"") || !reader.valueTo("\" ", type) || !reader.expect("s=\"") ||
        !reader.valueTo("\" ", state) || !reader.expect("n=\"") || !reader.valueTo("\" ", name) ||
        !reader.expect("l=\"") || !reader.valueTo("\"/>", id))
        return false;
    // The message is changed only once all four values are found; a body that fails later leaves
    // these sender fields set.
    msg.senderType = intNumber(type);
    msg.senderState = intNumber(state);
    msg.senderName = bytes(name);
    msg.senderId = senderIdFrom(id);
    return true;
}

bool readBody(ElementReader& reader, HistoryMsg& msg)
{
    std::string_view time, value;
    if (!reader.expect("<b t=\"") || !reader.valueTo("\"", time))
        return false;
    msg.time = static_cast<ESL_INT64>(timeNumber(time));
    // Stays 0 when the text ends here, which matches neither kind and so ends in the log message
    // below.
    char kind = 0;
    // The character after the time's closing quote tells the kinds apart: a space leads to a state
    // attribute, '>' to a text. Only the matching one of state and text is assigned, and the other
    // keeps what the message held before.
    if (reader.next(kind) && kind == ' ')
    {
        if (!reader.expect("s=\"") || !reader.valueTo("\"></b></m>", value))
            return false;
        msg.type = HMT_SenderState;
        msg.state = intNumber(value);
        return true;
    }
    if (kind == '>')
    {
        // The delimiter spans both closing tags, so a text containing "</b>" alone is not ended by
        // it.
        if (!reader.valueTo("</b></m>", value))
            return false;
        msg.type = HMT_Text;
        msg.text = bytes(value);
        return true;
    }
    ESL_DEBUG_PRINT(1, "str2hmsg unsupported message type in %s\n", reader.whole());
    return false;
}

const char* senderTypeWord(int senderType)
{
    switch (senderType)
    {
    case 0: return "Customer";
    case 1: return "Agent";
    case 2: return "Invite";
    case 3: return "System";
    // An unknown type leaves the word empty, and the line still has its name and id.
    default: return "";
    }
}

} // namespace

bool str2hmsg(const ESL_String& text, HistoryMsg& msg)
{
    ElementReader reader(text);
    return readHead(reader) && readSender(reader, msg) && readBody(reader, msg);
}

ESL_String hmsg2str(const HistoryMsg& msg)
{
    const ESL_String id = TID_to_string(msg.senderId);
    ESL_String out = ESL_String::formatted("<m v=\"%d\"><s t=\"%d\" s=\"%d\" n=\"", supportedVersion, msg.senderType,
                                           msg.senderState);
    // Appended by length rather than through %s, which would stop at a null character.
    out.append(msg.senderName.c_str(), msg.senderName.length());
    out.append("\" l=\"");
    out.append(id.c_str(), id.length());
    out.append("\"/>");
    const unsigned long long time = static_cast<unsigned long long>(msg.time);
    // Gives, for example, <b t="60" s="3"></b> for a state change and <b t="60">Hi</b> for a text;
    // any type other than a state change is written as text.
    if (msg.type == HMT_SenderState)
    {
        out.append(ESL_String::formatted("<b t=\"%llu\" s=\"%d\"></b>", time, msg.state).c_str());
    }
    else
    {
        out.append(ESL_String::formatted("<b t=\"%llu\">", time).c_str());
        out.append(msg.text.c_str(), msg.text.length());
        out.append("</b>");
    }
    out.append(kHistoryMsgEnd.data(), kHistoryMsgEnd.size());
    return out;
}

bool convertHistoryMsg(HistoryMsg& msg, ESL_String& text, bool toMessage)
{
    if (toMessage)
        return str2hmsg(text, msg);
    text = hmsg2str(msg);
    return true;
}

ESL_String hmsg2line(const HistoryMsg& msg)
{
    const std::time_t seconds = static_cast<std::time_t>(msg.time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const ESL_String id = TID_to_string(msg.senderId);
    // tm_year counts from 1900 and tm_mon from 0, so March 2024 is held as 124 and 2.
    ESL_String line =
        ESL_String::formatted("%04d-%02d-%02d %02d:%02d:%02d | %s <", local.tm_year + 1900, local.tm_mon + 1,
                              local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, senderTypeWord(msg.senderType));
    line.append(msg.senderName.c_str(), msg.senderName.length());
    line.append("> [");
    line.append(id.c_str(), id.length());
    line.append("]: ");
    // Any type other than text is described as a state change. A rise from the sender's state to
    // the new one, such as 0 to 3, reads as entering; a fall or an equal state reads as leaving.
    if (msg.type == HMT_Text)
        line.append(msg.text.c_str(), msg.text.length());
    else
        line.append(msg.senderState < msg.state ? "entered chat" : "left chat");
    return line;
}
