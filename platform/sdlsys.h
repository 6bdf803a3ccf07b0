// What the SDL back end asks the window system directly: the watch on its
// display (the X server or the Wayland compositor going away ends the program
// at once, in one line, status 1) and whether a window manager runs on X.
// Xlib's names stay out of the rest of the back end.
#pragma once

struct SDL_Window;

// sdl_watch_display: after the window opens, hooks the loss of its display.
void sdl_watch_display(SDL_Window *win);
// sdl_display_lost: true when the Wayland connection has failed (SDL then
// reports a quit, which must not pass for the right button).
bool sdl_display_lost();
// sdl_end_lost: prints the one line and ends with status 1, without calling
// into the dead connection again (no SDL_Quit, no static destructors).
[[noreturn]] void sdl_end_lost();
// x_without_wm: the window is on X and no window manager runs there, so
// nothing would answer a request for full screen.
bool x_without_wm(SDL_Window *w);
