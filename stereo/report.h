// The batch tool's messages: what went wrong with which file and by how much,
// and a warning for a map that gives no shape, in the user's language.
#pragma once

#include <string>

// report_failure: algoritm's failure res (1 to 6) as one line without its end
// (for a file of the wrong kind, followed by a command that makes a right one);
// bg, depth and out are the BACKGROUND, the depth map and the output as the
// user named them. Uses what algoritm found (naideno).
std::string report_failure(int res, const char *bg, const char *depth, const char *out);
// report_flat: after a stereogram was made, a warning of several lines when no
// depth of the map reached 6, so the picture is flat; empty otherwise.
std::string report_flat(const char *depth);
// RAMP_COMMAND: an ImageMagick command that saves in.png as an 8-bit BMP with
// a full 256-entry grey ramp, so that a pixel's index is its grey: a depth map.
extern const char RAMP_COMMAND[];
// TEXTURE_COMMAND: an ImageMagick command that saves in.png, cut to at most
// 256 pixels across, as a palette BMP of at most 256 colours: a BACKGROUND.
extern const char TEXTURE_COMMAND[];
