/*
 * Wraps the process and system services that the base library needs: reports on stderr, dropping
 * of raised privileges, the user's home and name, the clock, bounded string copies and bit sets in
 * 32-bit words. The functions keep no state of their own between calls. Both user lookups go
 * through own_entry, whose result points into buffers that the caller holds.
 */
#include "esl/esl_os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <libgen.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "esl/esl_assert.h"

void ESL_OS::warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// The result of flock is not checked, so the trace is written even when stderr cannot be locked.
void ESL_OS::print_backtrace()
{
    ::flock(STDERR_FILENO, LOCK_EX);
    write_backtrace();
    ::flock(STDERR_FILENO, LOCK_UN);
}

void ESL_OS::write_backtrace()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // Written beside the report it explains, and without allocating: this runs
    // after assertion failures and allocation failures.
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void ESL_OS::drop_privileges()
{
    // The real ids are those of the user who started the program, and they are what remains. Where
    // real and effective ids agree, nothing is changed.
    const uid_t uid = ::getuid();
    const uid_t euid = ::geteuid();
    const gid_t gid = ::getgid();
    const gid_t egid = ::getegid();

    if (uid != euid)
        warn("Setuid access is detected, uid = %u, euid = %u, disabling...\n", unsigned(uid), unsigned(euid));
    if (gid != egid)
        warn("Setgid access is detected, gid = %u, egid = %u, disabling...\n", unsigned(gid), unsigned(egid));

    // Groups first: once the user id is dropped the group ids can no longer change.
    // Real, effective and saved ids all change, so nothing can raise them back.
    if (gid != egid)
        ESL_ASSERT(::setresgid(gid, gid, gid) == 0 && ::getegid() == gid);
    if (uid != euid)
        ESL_ASSERT(::setresuid(uid, uid, uid) == 0 && ::geteuid() == uid);
}

const char* ESL_OS::get_app_path()
{
    return "";
}

std::string ESL_OS::get_dir_name(const char* path)
{
    char buffer[1024];
    // dirname may modify its argument, so it gets a copy, cut to 1023 bytes. "/usr/lib/a.ini"
    // gives "/usr/lib/"; a bare "a.ini", an empty path and null give "./".
    copy_string(buffer, path ? path : "", sizeof buffer);
    std::string dir = ::dirname(buffer);
    return dir + "/";
}

namespace {

// The password database's entry for the effective user, or null; the buffer
// holds its texts and grows as getpwuid_r asks.
const passwd* own_entry(passwd& entry, std::vector<char>& buffer)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
    for (;;)
    {
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer is too small. From 4096 bytes it doubles up to 1 MiB, and a
        // failure at that size gives null. An unknown user is no error but leaves found null.
        if (error != ERANGE || buffer.size() >= (size_t{1} << 20))
            return error == 0 ? found : nullptr;
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string ESL_OS::home_folder()
{
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is passed over in favour of the password database; the result is
    // empty when that has no absolute path either.
    if (home != nullptr && home[0] == '/')
        return home;
    passwd entry;
    std::vector<char> buffer;
    const passwd* found = own_entry(entry, buffer);
    return found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/' ? found->pw_dir : std::string();
}

std::string ESL_OS::user_name()
{
    passwd entry;
    std::vector<char> buffer;
    const passwd* found = own_entry(entry, buffer);
    return found != nullptr && found->pw_name != nullptr ? found->pw_name : std::string();
}

pthread_t ESL_OS::current_thread_id()
{
    return ::pthread_self();
}

ESL_INT64 ESL_OS::now_ms()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    // Widened before multiplying, so the product is computed in 64 bits. 5 s and 250999 us give
    // 5250: the rest of a millisecond is cut off.
    return ESL_INT64(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

timespec ESL_OS::now()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    timespec ts;
    ts.tv_sec = tv.tv_sec;
    ts.tv_nsec = long(tv.tv_usec) * 1000;
    return ts;
}

void ESL_OS::copy_string(char* destination, const char* source, size_t size)
{
    if (size == 0)
        return;
    // strncpy writes no zero when the source fills the buffer, so the last byte is set by hand:
    // "abcdef" with size 4 becomes "abc".
    std::strncpy(destination, source, size);
    destination[size - 1] = '\0';
}

// Bit i lives in word i / 32 at position i % 32, so bit 37 is bit 5 of word 1. An index at or past
// size changes nothing.
void esl_bitset_set(ESL_UINT32* words, size_t i, size_t size)
{
    if (i < size)
        words[i / 32] |= ESL_UINT32(1) << (i % 32);
}

void esl_bitset_clear(ESL_UINT32* words, size_t i, size_t size)
{
    if (i < size)
        words[i / 32] &= ~(ESL_UINT32(1) << (i % 32));
}

int esl_bitset_test(const ESL_UINT32* words, size_t i, size_t size)
{
    if (i >= size)
        return 0;
    return int((words[i / 32] >> (i % 32)) & 1);
}

bool esl_bits_any(ESL_UINT32 word, unsigned n)
{
    // Tests the low n bits: n = 5 gives the mask 31, and n = 0 gives 0 and so false. n must stay
    // below 32, the width of the shifted word.
    return (word & ((ESL_UINT32(1) << n) - 1)) != 0;
}

bool esl_bitset_any(const ESL_UINT32* words, size_t n)
{
    for (size_t w = 0; w < n / 32; ++w)
        if (words[w] != 0)
            return true;
    // For n = 70 the loop covers words 0 and 1, and this tests the low 6 bits of word 2. With n =
    // 64 no third word is read.
    return n % 32 != 0 && esl_bits_any(words[n / 32], unsigned(n % 32));
}
