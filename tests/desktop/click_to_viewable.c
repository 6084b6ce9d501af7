/* click_to_viewable WINDOW COMMAND [ARGUMENT...]
 *
 * Runs COMMAND (a click, such as xdotool's) and prints the milliseconds from
 * its start until the X window WINDOW is viewable: mapped, with every window
 * it lies in, as the X server has it. The time is taken here, outside the
 * program that owns the window, so a program busy with other work gets no
 * credit for handling the click late. Waits 60 s at most; exits 1 when the
 * window was not viewable by then, or COMMAND failed.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int ignore_errors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0; /* a window not there yet is "not viewable", not an end */
}

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: click_to_viewable WINDOW COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "click_to_viewable: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);

    const long long start = now_us();
    const pid_t child = fork();
    if (child < 0) {
        perror("click_to_viewable: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    long long viewable = -1;
    while (now_us() - start < 60 * 1000000LL) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            viewable = now_us();
            break;
        }
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "click_to_viewable: %s failed\n", argv[2]);
        return 1;
    }
    if (viewable < 0) {
        fprintf(stderr, "click_to_viewable: window %s not viewable within 60 s\n", argv[1]);
        return 1;
    }
    printf("%lld\n", (viewable - start + 500) / 1000);
    return 0;
}
