// What makes a fine-mode stereogram hard to see, told before anyone tries:
// a texture too uniform or too regular to match, seams that show, a map
// with no shape to speak of, repeats too narrow to fuse.
#pragma once

#include "fine/fine.h"

#include <string>

// readability: the warnings for a stereogram over tex (tex without pixels
// for random dots, which are never too uniform) whose narrowest repeat is
// near_px pixels at dpi dots an inch (0: a screen's 96); texture is its name
// as the user gave it. Each line ends in '\n', in the user's language; empty
// when the picture should read well. The map's own looks (flat, in colour)
// are the fine mode's other warnings.
std::string readability(const FineTexture &tex, double near_px, double dpi, const char *texture);
