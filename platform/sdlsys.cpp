// What the SDL back end asks the window system directly.
// Display loss: Xlib treats a broken connection as fatal: its handler prints
// two lines and calls exit(), after which our static destructors would call
// SDL on the dead connection and spin. Wayland's loss reaches SDL as a failed
// dispatch, which it reports as a quit; libwayland-client is found in the
// process at run time, so the build does not need it.
#include "platform/sdlsys.h"

#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const char LOST[] = "Tavrino lost its display (the X server or the Wayland compositor went "
                    "away) and ends.\n";

using WlGetError = int (*)(void *);
void *wl_conn = nullptr;           // the Wayland connection, when that is the driver
WlGetError wl_get_error = nullptr; // wl_display_get_error of libwayland-client

// symbol: a function of a library that SDL has already loaded, or null.
void *symbol(const char *lib, const char *name) {
    void *h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD);
    void *f = h ? dlsym(h, name) : nullptr;
    if (h) dlclose(h); // still loaded: SDL holds it
    return f;
}

int x_io_error(Display *) {
    sdl_end_lost();
}

} // namespace

void sdl_watch_display(SDL_Window *win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info)) return;
    if (info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(x_io_error);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        wl_conn = info.info.wl.display;
        wl_get_error =
            reinterpret_cast<WlGetError>(symbol("libwayland-client.so.0", "wl_display_get_error"));
        // SDL logs the broken connection itself; our one line says it.
        SDL_LogSetPriority(SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_CRITICAL);
    }
}

bool sdl_display_lost() {
    return wl_conn && wl_get_error && wl_get_error(wl_conn) != 0;
}

void sdl_end_lost() {
    std::fflush(stdout);
    plat_console(LOST);
    std::fflush(stdout);
    _exit(1);
}

bool x_without_wm(SDL_Window *w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // A window manager of today puts its check window on the root.
    Display *d = info.info.x11.display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char *data = nullptr;
    int st = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                &format, &n, &after, &data);
    if (data) XFree(data);
    return !(st == Success && n == 1);
}
