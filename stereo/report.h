// The batch tool's messages: what went wrong with which file and by how much,
// and a warning for a map that gives no shape, in the user's language.
#pragma once

#include <string>

// report_failure: algoritm's failure res (1 to 6) as one line without its end;
// bg, depth and out are the BACKGROUND, the depth map and the output as the
// user named them. Uses what algoritm found (the global found).
std::string report_failure(int res, const char *bg, const char *depth, const char *out);
// report_flat: after a stereogram was made, a warning of several lines when no
// depth of the map reached 6, so the picture is flat; empty otherwise.
std::string report_flat(const char *depth);
// refusal_text: the English sentence saying why a file was refused, a printf
// format whose one %s is the file name; null for a reason that has none (a
// missing file, a failed write). Translated where it is used.
const char *refusal_text(int why);
// RAMP_COMMAND: an ImageMagick command that saves in.png as an 8-bit BMP with
// a full 256-entry grey ramp, so that a pixel's index is its grey.
extern const char RAMP_COMMAND[];
