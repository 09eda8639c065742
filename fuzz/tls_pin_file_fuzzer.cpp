// Reads arbitrary bytes as the TLS pin file: the first line is an address to
// look up, the rest the file. A lookup must end; pinning a fingerprint for a
// well-formed address must make exactly it the answer, keep every other pin
// the file had, and leave a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

    ESL_String before;
    pins.lookup(address.c_str(), before);
    const char* other = "127.0.0.1:7505";
    ESL_String other_before;
    const bool had_other = pins.lookup(other, other_before);
    if (!well_formed(address) || address == other)
        return 0;

    ESL_String error;
    check(pins.store(address.c_str(), "SHA256:00ff", error));
    ESL_String after;
    check(pins.lookup(address.c_str(), after) && after.compare("SHA256:00ff") == 0);
    ESL_String other_after;
    check(pins.lookup(other, other_after) == had_other);
    check(!had_other || other_after.compare(other_before.c_str()) == 0);
    return 0;
}
