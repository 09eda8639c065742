/* Preloaded into pemtor by the signal tests: with PEMTOR_TEST_EXIT_REPORT set,
 * the application object's destructor, the first of the program's last steps
 * once its run is over, waits for ever, as a teardown that does not return
 * would. It appends "waiting" to that file as it begins to wait, and "woke"
 * each time a signal handler has run and returned to it. Without the
 * variable the destructor is the toolkit's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void say(int report, const char* line)
{
    if (write(report, line, strlen(line)) < 0)
        return;
}

static void waitForEver(const char* path)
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
    const int report = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    say(report, "waiting\n");
    for (;;)
    {
        sigsuspend(&waiting);
        say(report, "woke\n");
    }
}

/* QApplication::~QApplication(), the complete object's. */
void _ZN12QApplicationD1Ev(void* application)
{
    const char* path = getenv("PEMTOR_TEST_EXIT_REPORT");
    if (path && *path)
        waitForEver(path);
    void (*const toolkits)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "_ZN12QApplicationD1Ev");
    toolkits(application);
}
