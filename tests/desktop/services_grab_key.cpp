// Another X client that holds Control+Alt+Super+Space, for the test of a
// shortcut that cannot be registered. Prints "ready" once the grab is in
// place and keeps it until its standard input closes.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    KeyCode space = XKeysymToKeycode(display, XK_space);
    XGrabKey(display, space, ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(display), False, GrabModeAsync,
        GrabModeAsync);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    XCloseDisplay(display);
    return 0;
}
