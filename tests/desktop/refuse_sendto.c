// Preloaded into the program by desktop tests: once the file named by
// BRIGHTMERE_REFUSE_SENDTO exists, every sendto and sendmsg fails with EPERM,
// as they do when a firewall rule drops the program's datagrams.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static int refused(void)
{
    const char* flag = getenv("BRIGHTMERE_REFUSE_SENDTO");
    if (flag && access(flag, F_OK) == 0) {
        errno = EPERM;
        return 1;
    }
    return 0;
}

// glibc declares the address as a transparent union (__CONST_SOCKADDR_ARG).
ssize_t sendto(int fd, const void* buffer, size_t length, int flags, __CONST_SOCKADDR_ARG to,
               socklen_t toLength)
{
    static ssize_t (*real)(int, const void*, size_t, int, __CONST_SOCKADDR_ARG, socklen_t);
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "sendto");  // the form POSIX gives for dlsym
    if (refused())
        return -1;
    return real(fd, buffer, length, flags, to, toLength);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    static ssize_t (*real)(int, const struct msghdr*, int);
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "sendmsg");
    if (refused())
        return -1;
    return real(fd, message, flags);
}
