// The batch tool's messages: what went wrong with which file and by how much,
// and a warning for a map that gives no shape, in the user's language.
#pragma once

#include <string>

// report_failure: algoritm's failure res (1 to 6) as one line without its end
// (for a file of the wrong kind, followed by a command that makes a right one);
// bg, depth and out are the BACKGROUND, the depth map and the output as the
// user named them. Uses what algoritm found (the global found).
std::string report_failure(int res, const char *bg, const char *depth, const char *out);
// report_picture: a picture that image_read or bmp_read refused (why), named
// as the user gave it with the part it plays (the BACKGROUND when background,
// else the depth map); w x h are the sizes a picture refused as too big
// announced. One line without its end.
std::string report_picture(bool background, const char *name, int why, int w, int h);
// report_write: the output out could not be written (why: BMP_WRITE,
// BMP_PROTECTED or BMP_MEMORY). One line without its end.
std::string report_write(const char *out, int why);
// report_flat: after a stereogram was made, a warning of several lines when no
// depth of the map reached 6, so the picture is flat; empty otherwise.
std::string report_flat(const char *depth);
// refusal_text: the English sentence saying why a file was refused, a printf
// format whose one %s is the file name; null for a reason that has none (a
// missing file, a failed write). Translated where it is used.
const char *refusal_text(int why);
// RAMP_COMMAND: an ImageMagick command that saves in.png as an 8-bit BMP with
// a full 256-entry grey ramp, so that a pixel's index is its grey: a depth map.
extern const char RAMP_COMMAND[];
// TEXTURE_COMMAND: an ImageMagick command that saves in.png, cut to at most
// 256 pixels across, as a palette BMP of at most 256 colours: a BACKGROUND.
extern const char TEXTURE_COMMAND[];
// report_format: printf into a string; the translations may take the
// arguments in another order ("%2$d").
std::string report_format(const char *f, ...);
