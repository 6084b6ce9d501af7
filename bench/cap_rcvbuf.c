/* Preloaded into a program (LD_PRELOAD), caps its requests for a socket
 * receive buffer (SO_RCVBUF) at 212992 bytes, as the kernel does on a
 * desktop whose net.core.rmem_max has its default value; the kernel then
 * doubles the capped value, as it does there. The setting itself is the
 * whole machine's, so a benchmark leaves it alone and caps the program.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <sys/socket.h>

#define DEFAULT_RMEM_MAX 212992

int setsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    static int (*real)(int, int, int, const void*, socklen_t);
    if (!real)
        real = (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
    if (level == SOL_SOCKET && name == SO_RCVBUF && value && length >= sizeof(int)) {
        int asked;
        memcpy(&asked, value, sizeof asked);
        if (asked > DEFAULT_RMEM_MAX) {
            const int capped = DEFAULT_RMEM_MAX;
            return real(fd, level, name, &capped, sizeof capped);
        }
    }
    return real(fd, level, name, value, length);
}
