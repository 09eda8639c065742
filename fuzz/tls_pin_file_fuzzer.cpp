// Reads arbitrary bytes as the TLS pin file: the first line is an address to
// look up, the rest the file. A lookup must end; pinning a fingerprint for a
// well-formed address must make it the answer unless the address had a pin,
// keep every other pin the file had, and leave a file that reads back the
// same; it may be refused only where the file would outgrow its reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "esl/esl_string.h"
#include "qjnet/tls/tls_pin_store.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/pemtor-fuzz-pins-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return path;
}

void write_file(const std::string& path, const std::string& contents)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
}

bool well_formed(const std::string& address)
{
    return !address.empty() && address.find_first_of(" \n\r") == std::string::npos &&
           address.find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string address = input.substr(0, newline);
    const std::string contents = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    const TLS_Pin_Store pins(ESL_String(folder().c_str()));
    write_file(pins.path().c_str(), contents);

    ESL_String problem;
    ESL_String before;
    const TLS_Pin_Store::Lookup had = pins.lookup(address.c_str(), before, problem);
    const char* other = "127.0.0.1:7505";
    ESL_String other_before;
    const TLS_Pin_Store::Lookup had_other = pins.lookup(other, other_before, problem);
    // Only a file past the reader's bound cannot be read here; nothing is
    // pinned in it.
    if (had_other == TLS_Pin_Store::Lookup::unreadable || !well_formed(address) || address == other)
        return 0;

    ESL_String pinned;
    ESL_String error;
    ESL_String other_after;
    if (!pins.store(address.c_str(), "SHA256:00ff", pinned, error))
    {
        // Refused only where the new pin would take the file past the bound:
        // every pin stays.
        check(std::strstr(error.c_str(), "would grow") != nullptr);
        check(pins.lookup(other, other_after, problem) == had_other);
        check(had_other != TLS_Pin_Store::Lookup::found || other_after.compare(other_before.c_str()) == 0);
        return 0;
    }
    // The first pin of an address stays.
    check(pinned.compare(had == TLS_Pin_Store::Lookup::found ? before.c_str() : "SHA256:00ff") == 0);
    ESL_String after;
    check(pins.lookup(address.c_str(), after, problem) == TLS_Pin_Store::Lookup::found &&
          after.compare(pinned.c_str()) == 0);
    check(pins.lookup(other, other_after, problem) == had_other);
    check(had_other != TLS_Pin_Store::Lookup::found || other_after.compare(other_before.c_str()) == 0);
    return 0;
}
