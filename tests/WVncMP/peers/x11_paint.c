/* Paints the test pattern as the root window's background of an X display, and keeps it there
 * after exiting, so that a VNC server of that display serves a known picture. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>

/* Must match patternPixel() of the tests. */
static unsigned long pixelOf(const Visual* v, int x, int y)
{
    unsigned long r = (x * 7 + y * 3) & 0xFF;
    unsigned long g = (x * 5 + y * 11 + 40) & 0xFF;
    unsigned long b = (x * 13 + y * 2 + 90) & 0xFF;
    int rs = __builtin_ctzl(v->red_mask), gs = __builtin_ctzl(v->green_mask),
        bs = __builtin_ctzl(v->blue_mask);
    return (r << rs) | (g << gs) | (b << bs);
}

int main(void)
{
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 2;
    }
    const int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    Visual* visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    if (depth != 24) {
        fprintf(stderr, "depth %d, want 24\n", depth);
        return 3;
    }

    XImage* img = XCreateImage(dpy, visual, depth, ZPixmap, 0, malloc((size_t)w * h * 4), w, h, 32, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            XPutPixel(img, x, y, pixelOf(visual, x, y));
    Pixmap pm = XCreatePixmap(dpy, root, w, h, depth);
    XPutImage(dpy, pm, DefaultGC(dpy, screen), img, 0, 0, 0, 0, w, h);
    XSetWindowBackgroundPixmap(dpy, root, pm);
    XClearWindow(dpy, root);
    /* The pixmap must outlive this client. */
    XSetCloseDownMode(dpy, RetainPermanent);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    printf("PAINTED %dx%d\n", w, h);
    return 0;
}
