/* Waits for the next top-level window of WIDTH x HEIGHT to be mapped and, the
 * moment the X server reports the map, writes what the window shows as a
 * binary PPM to standard output: the frame a user sees first. Without a
 * window manager a top-level is a child of the root window; with one, its
 * frame is, and the frame of a window without decorations has its size. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT > first-frame.ppm\n", argv[0]);
        return 2;
    }
    int const width = atoi(argv[1]);
    int const height = atoi(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    /* Ready: the caller may now make the window appear. */
    fprintf(stderr, "ready\n");
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, event.xmap.window, &attributes))
            continue;
        if (attributes.width != width || attributes.height != height)
            continue;
        XImage* image = XGetImage(display, event.xmap.window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) {
            fprintf(stderr, "cannot read the window's pixels\n");
            return 1;
        }
        printf("P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long const pixel = XGetPixel(image, x, y);
                putchar((int)((pixel >> 16) & 0xff));
                putchar((int)((pixel >> 8) & 0xff));
                putchar((int)(pixel & 0xff));
            }
        XDestroyImage(image);
        XCloseDisplay(display);
        return 0;
    }
}
