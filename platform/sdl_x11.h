// What the SDL back end asks X directly, kept apart so that Xlib's names stay
// out of the rest of the back end.
#pragma once

#include <SDL.h>

// x_without_wm: the window is on X and no window manager runs there, so
// nothing would answer a request for full screen.
bool x_without_wm(SDL_Window *w);
