// What makes a fine-mode stereogram hard to see, told before anyone tries:
// a texture too uniform or too regular to match, seams that show, a map
// with no shape to speak of, repeats too narrow to fuse.
#pragma once

#include "fine/fine.h"

#include <string>

// readability: the warnings for a stereogram of map over tex (tex without
// pixels for random dots, which are never too uniform) whose narrowest
// repeat is near_px pixels at dpi dots an inch (0: a screen's 96);
// texture and map are the names as the user gave them. Each line ends in
// '\n', in the user's language; empty when the picture should read well.
std::string readability(const FineTexture &tex, const FineDepth &map, double near_px, double dpi,
                        const char *texture, const char *depth);
