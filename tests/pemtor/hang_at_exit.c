/* Preloaded into pemtor by the signal tests: once its main has returned, the
 * exit waits for ever, as a teardown that does not return would. It appends
 * "waiting" to the file named by PEMTOR_TEST_EXIT_REPORT as it begins to
 * wait, and "woke" each time a signal handler has run and returned to it. */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int report = -1;

static void say(const char* line)
{
    if (write(report, line, strlen(line)) < 0)
        return;
}

static void waitForEver(void)
{
    /* Held but while it waits: a signal that comes between two waits ends
     * the next one instead of passing before it unseen. */
    sigset_t held;
    sigset_t waiting;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGHUP);
    say("waiting\n");
    for (;;)
    {
        sigsuspend(&waiting);
        say("woke\n");
    }
}

__attribute__((constructor)) static void armAtLoad(void)
{
    const char* path = getenv("PEMTOR_TEST_EXIT_REPORT");
    if (!path || !*path)
        return;
    report = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (report >= 0)
        atexit(waitForEver);
}
