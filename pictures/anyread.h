// The batch tool's classic mode with any picture: PNG, JPEG, PNM and
// true-colour BMP files brought into the window program's layout.
#pragma once

#include "pictures/bmp.h"

// picture_read_any: reads name into k as bmp_read does, and sets bmp_why.
// A palette BMP goes to bmp_read itself. Any other picture: a BACKGROUND
// keeps its palette, or its grey values as indices over a grey ramp, or is
// reduced to 256 colours; a depth map's grey value (or a colour's luminance)
// becomes its index. Sets any_refused_w / _h and any_grey (bmp.h).
int picture_read_any(const char *name, Picture *k, bool background);
