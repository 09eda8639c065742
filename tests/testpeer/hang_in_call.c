/* Preloaded into pemtor-testpeer by the signal tests: the call named by
 * PEMTOR_TEST_HANG_CALL ("listen", which only the start makes, or
 * "pthread_join", which the stop makes) waits for ever instead, once the file
 * named by PEMTOR_TEST_HANG_ARMED exists (at once when that is unset). It
 * appends "waiting" to the file named by PEMTOR_TEST_HANG_REPORT as it begins
 * to wait. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdlib.h>

static int armed_for(const char* call)
{
    const char* named = getenv("PEMTOR_TEST_HANG_CALL");
    if (!named || strcmp(named, call) != 0)
        return 0;
    const char* armed = getenv("PEMTOR_TEST_HANG_ARMED");
    return !armed || !*armed || access(armed, F_OK) == 0;
}

static void wait_for_ever(void)
{
    const char* path = getenv("PEMTOR_TEST_HANG_REPORT");
    const int report = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (report >= 0)
    {
        if (write(report, "waiting\n", 8) < 0)
        {}
        close(report);
    }
    for (;;)
        pause();
}

int listen(int fd, int backlog)
{
    if (armed_for("listen"))
        wait_for_ever();
    int (*next)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "listen");
    return next(fd, backlog);
}

int pthread_join(pthread_t thread, void** result)
{
    if (armed_for("pthread_join"))
        wait_for_ever();
    int (*next)(pthread_t, void**) = (int (*)(pthread_t, void**))dlsym(RTLD_NEXT, "pthread_join");
    return next(thread, result);
}
