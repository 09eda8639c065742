// Starts a test's private server, "mariadb" or "pulseaudio", as a test program
// does, says "started" and waits to be killed; "not started" and the reason
// when the server did not start. "idle" starts nothing: it says "started" and
// its TMPDIR, which is its own folder as in any test program. The
// kill-during-start tests watch it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/private_mariadb.h"
#include "common/private_pulseaudio.h"

namespace {

[[noreturn]] void wait_for_the_end()
{
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "mariadb") == 0)
    {
        Private_MariaDB database;
        if (database.port() != 0)
            wait_for_the_end();
        std::printf("not started: %s\n", database.output().c_str());
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "pulseaudio") == 0)
    {
        Private_PulseAudio sound;
        if (sound.running())
            wait_for_the_end();
        std::printf("not started\n");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0)
    {
        const char* const folder = std::getenv("TMPDIR");
        std::printf("%s\n", folder ? folder : "");
        wait_for_the_end();
    }
    std::fprintf(stderr, "usage: %s mariadb|pulseaudio|idle\n", argv[0]);
    return 2;
}
