/* Preloaded into a test program: every read of another process's
 * /proc/PID/stat or /proc/PID/status fails with ESRCH, as a read does once
 * that process has ended after the file was opened. The program's own files
 * read as ever, and what it starts runs without this library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*next_read)(int, void*, size_t);

__attribute__((constructor)) static void start(void)
{
    next_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    unsetenv("LD_PRELOAD");
}

/* Whether the descriptor is open on such a file of another process's. */
static int of_another_process(int fd)
{
    char link[64];
    char target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 6)
        return 0;
    target[length] = '\0';
    if (strncmp(target, "/proc/", 6) != 0)
        return 0;
    char* end = NULL;
    const long pid = strtol(target + 6, &end, 10);
    if (end == target + 6 || pid == (long)getpid())
        return 0;
    return strcmp(end, "/stat") == 0 || strcmp(end, "/status") == 0;
}

ssize_t read(int fd, void* buffer, size_t count)
{
    if (!next_read)
        next_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    if (of_another_process(fd))
    {
        errno = ESRCH;
        return -1;
    }
    return next_read(fd, buffer, count);
}
