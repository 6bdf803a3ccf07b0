// The batch tool's classic mode with any picture: PNG, JPEG, PNM and
// true-colour BMP files brought into the window program's layout.
#pragma once

#include "pictures/bmp.h"

// picture_read_any: reads name into k as bmp_read does: the BACKGROUND when
// background is null, else the depth map to go over that BACKGROUND. A
// palette BMP goes to bmp_open itself (its rows are decoded later, by
// bmp_rows). Any other picture: a BACKGROUND keeps its palette, or its grey
// values as indices over a grey ramp, or is reduced to 256 colours; a depth
// map's grey value (or a colour's luminance) becomes its index, and the
// result says so (grey). A picture whose header gives sizes that the
// synthesis refuses whatever the other picture (a BACKGROUND outside 128 to
// 256 pixels across; a depth map too wide or tall for its BACKGROUND, or over
// one so refused) is not decoded: k has its sizes and no rows.
PictureRead picture_read_any(const char *name, Picture *k, const Picture *background);
