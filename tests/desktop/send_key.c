// send_key WINDOW KEYSYM: a key pressed and released as an event sent to the
// window (XSendEvent, the event's time "current"), as input tools and
// "xdotool key --window" send keys to a window that does not have the
// keyboard focus; whatever window has the focus, the key is sent, never
// typed. WINDOW is a number (decimal or 0x hex), KEYSYM a name (Return).
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>

// The window may be gone by the release (the press closed it): no failure.
static int ignoreError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: send_key WINDOW KEYSYM\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "send_key: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreError);
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const KeySym sym = XStringToKeysym(argv[2]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!code) {
        fprintf(stderr, "send_key: no key for %s\n", argv[2]);
        return 1;
    }
    for (int press = 1; press >= 0; --press) {
        XKeyEvent key = {0};
        key.type = press ? KeyPress : KeyRelease;
        key.display = display;
        key.window = window;
        key.root = DefaultRootWindow(display);
        key.subwindow = None;
        key.time = CurrentTime;
        key.x = key.y = key.x_root = key.y_root = 1;
        key.same_screen = True;
        key.keycode = code;
        if (!XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, (XEvent*)&key)) {
            fprintf(stderr, "send_key: the event could not be sent\n");
            return 1;
        }
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
