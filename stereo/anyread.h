// The batch tool's classic mode with any picture: PNG, JPEG, PNM and
// true-colour BMP files brought into the window program's layout.
#pragma once

#include "stereo/bmp.h"

// picture_read_any: reads name into k as bmp_read does, and sets bmp_why.
// A palette BMP goes to bmp_read itself. Any other picture: a BACKGROUND
// keeps its palette, or its grey values as indices over a grey ramp, or is
// reduced to 256 colours; a depth map's grey value (or a colour's luminance)
// becomes its index.
int picture_read_any(const char *name, Picture *k, bool background);
// The sizes the last picture refused as too big announced.
extern int any_refused_w, any_refused_h;
// any_grey: the last picture read took its grey values or luminance as
// indices (it was no palette BMP).
extern bool any_grey;
