/*
 * Tells whether an X11 window has no window manager, by probing a root window property; other
 * video systems get false.
 */
#include "platform/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool x_without_wm(SDL_Window *w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // A window manager of today puts its check window on the root.
    Display *d = info.info.x11.display;
    // True makes this a lookup only, so None means no client has interned the name.
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char *data = nullptr;
    int st = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                &format, &n, &after, &data);
    if (data) XFree(data);
    // A missing property also returns Success, but leaves n at 0.
    return !(st == Success && n == 1);
}
