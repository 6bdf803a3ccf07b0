// The batch tool's classic mode with any picture: PNG, JPEG, PNM and
// true-colour BMP files brought into the window program's layout.
#pragma once

#include "pictures/bmp.h"

// picture_read_any: reads name into k as bmp_read does. A palette BMP goes to
// bmp_open itself (its rows are decoded later, by bmp_rows). Any other
// picture: a BACKGROUND keeps its palette, or its grey values as indices over
// a grey ramp, or is reduced to 256 colours; a depth map's grey value (or a
// colour's luminance) becomes its index, and the result says so (grey).
PictureRead picture_read_any(const char *name, Picture *k, bool background);
