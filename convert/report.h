// The batch tool's messages: what went wrong with which file and by how much,
// and a warning for a map that gives no shape, in the user's language.
#pragma once

#include "pictures/refusal.h"

#include <string>
#include <vector>

struct SynthResult;

// report_failure: a synthesis's failure r (codes 1 to 6) as one line without
// its end (for a file of the wrong kind, followed by a command that makes a
// right one); bg, depth and out are the BACKGROUND, the depth map and the
// output as the user named them.
std::string report_failure(const SynthResult &r, const char *bg, const char *depth,
                           const char *out);
// report_picture: a picture that a reader refused (r), named as the user gave
// it with the part it plays (the BACKGROUND when background, else the depth
// map). One line without its end.
std::string report_picture(bool background, const char *name, const PictureRead &r);
// report_write: the output out could not be written (why: PICTURE_WRITE,
// PICTURE_PROTECTED, PICTURE_SPECIAL or PICTURE_MEMORY). One line without
// its end.
std::string report_write(const char *out, Refusal why);
// report_flat: after a stereogram r was made, a warning of several lines when
// no depth of the map reached 6, so the picture is flat; empty otherwise.
std::string report_flat(const SynthResult &r, const char *depth);
// report_map_look: after a stereogram was made, a warning line (without its
// end) for each likely mistake in how the depth map depth was saved: in
// colour (its luminance taken), with transparent pixels (taken as far).
std::vector<std::string> report_map_look(const char *depth, bool colour, bool shaped);
// RAMP_COMMAND: an ImageMagick command that saves in.png as an 8-bit BMP with
// a full 256-entry grey ramp, so that a pixel's index is its grey: a depth map.
extern const char RAMP_COMMAND[];
// TEXTURE_COMMAND: an ImageMagick command that saves in.png, cut to at most
// 256 pixels across, as a palette BMP of at most 256 colours: a BACKGROUND.
extern const char TEXTURE_COMMAND[];
// report_format: printf into a string; the translations may take the
// arguments in another order ("%2$d").
std::string report_format(const char *f, ...);
