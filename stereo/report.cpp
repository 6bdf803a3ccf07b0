/*
 * Turns a failed or flat stereogram run into text for the user. report_failure picks a sentence by
 * result code and fills it with names and with sizes from the global found; for a file that was
 * refused it takes the reason from the global bmp_why through refusal_text. The texts are kept as
 * N_-marked English formats and pass through plat_message only when used, just before format fills
 * them in. Both globals must therefore still hold the results of the run being reported.
 */
#include "stereo/report.h"

#include "platform/messages.h"
#include "stereo/bmp.h"
#include "stereo/synth.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int SHIFT = 6; // the smallest depth that moves a point

const char *const T_WIDE =
    N_("%1$s (%2$d pixels wide) and %3$s (%4$d pixels wide) add up to %5$d pixels, "
       "%6$d more than the 1024 a stereogram may be wide");
const char *const T_TALL =
    N_("%1$s (%2$d x %3$d) is taller than the BACKGROUND %4$s (%5$d x %6$d)");
const char *const T_BG_WIDTH = N_("%1$s is %2$d pixels wide; a BACKGROUND must be 128 to 256 "
                                  "pixels wide");
const char *const T_BG = N_("%s (the BACKGROUND)");
const char *const T_DEPTH = N_("%s (the depth map)");
const char *const T_NO_FILE = N_("%s: there is no such file, or it is not an ordinary file that "
                                 "can be read");
const char *const T_WRITE = N_("cannot write the stereogram to %1$s");
const char *const T_FLAT =
    N_("warning: no depth of the depth map %1$s reaches 6 (its largest colour index is %2$d),\n"
       "so the stereogram is flat. A point's depth is its colour index, not its colour:\n"
       "1- and 4-bit maps, or palettes with white at a low index, show no shape.\n"
       "Save the map with a full 256-entry grey ramp, for example with ImageMagick:\n");

// format: printf into a string; the translations may take the arguments in
// another order ("%2$d").
std::string format(const char *f, ...) {
    // Two passes, the first only measuring. That pass uses up a, so the second needs its own copy
    // b. An error or an empty result (n <= 0) gives an empty string.
    va_list a, b;
    va_start(a, f);
    va_copy(b, a);
    int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, f, b);
    va_end(b);
    return s;
}

// refused: a file the reader refused, named with the part it plays (role),
// and why in plain words.
std::string refused(const char *role, const char *name) {
    // Formatted in two steps: tex.bmp first becomes "tex.bmp (the BACKGROUND)", and that whole
    // phrase then fills the one %s of the reason.
    std::string who = format(plat_message(role), name);
    const char *why = refusal_text(bmp_why);
    return format(plat_message(why ? why : T_NO_FILE), who.c_str());
}

} // namespace

const char RAMP_COMMAND[] =
    "convert in.png -colorspace gray +dither \\( -size 256x1 gradient:black-white "
    "-write mpr:ramp +delete \\) -remap mpr:ramp -define bmp:format=bmp3 -compress none "
    "BMP3:depth.bmp";

std::string report_failure(int res, const char *bg, const char *depth, const char *out) {
    const Found &n = found;
    switch (res) {
    case 1:
        // For example, a 256-pixel BACKGROUND and a 900-pixel map give 1156, which is 132 too
        // many.
        return format(plat_message(T_WIDE), bg, n.gor2, depth, n.gor, n.gor + n.gor2,
                      n.gor + n.gor2 - 1024);
    case 2:
        // The depth map comes first here, unlike case 1; the order must match the numbered
        // arguments of T_TALL.
        return format(plat_message(T_TALL), depth, n.gor, n.vert, bg, n.gor2, n.vert2);
    case 3:
    case 4:
        return format(plat_message(T_BG_WIDTH), bg, n.gor2);
    case 5:
        return refused(T_BG, bg);
    default: // 6: the depth map, or the output once rows were drawn
        // Code 6 covers two files. max_depth stays negative until a row is drawn, so a negative
        // value blames the depth map and any other the output.
        if (n.max_depth < 0) return refused(T_DEPTH, depth);
        if (const char *why = refusal_text(bmp_why)) return format(plat_message(why), out);
        return format(plat_message(T_WRITE), out);
    }
}

std::string report_flat(const char *depth) {
    // Depth is divided by 6 to get the step, so 5 still gives step 0 and warns, while 6 gives step
    // 1 and does not. A negative value means there is no depth to judge.
    if (found.max_depth < 0 || found.max_depth >= SHIFT) return "";
    // The command is appended after formatting, so it is never read as a format itself.
    return format(plat_message(T_FLAT), depth, found.max_depth) + "  " + RAMP_COMMAND + "\n";
}

const char *refusal_text(int why) {
    switch (why) {
    case BMP_SIGNATURE:
        return N_("%s: not a BMP file (it does not begin with \"BM\")");
    case BMP_HEADER:
        return N_("%s: a BMP header of unknown size; save it again as a BMP file");
    case BMP_COLOUR16:
        return N_(
            "%s: 16-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_COLOUR24:
        return N_(
            "%s: 24-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_COLOUR32:
        return N_(
            "%s: 32-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_BITS:
        return N_("%s: only 1-, 4- and 8-bit BMP files are supported");
    case BMP_BITFIELDS:
        return N_("%s: bit-field BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_JPEG:
        return N_("%s: JPEG-compressed BMP files are not supported");
    case BMP_PNG:
        return N_("%s: PNG-compressed BMP files are not supported");
    case BMP_COMPRESSION:
        return N_("%s: this BMP compression is not supported");
    case BMP_WIDTH:
        return N_("%s: the picture has no width");
    case BMP_TOO_BIG:
        return N_("%s: pictures of 32768 pixels or more across or down are not supported");
    case BMP_MEMORY:
        return N_("%s: not enough memory for the picture");
    case BMP_PROTECTED:
        return N_("%s: write-protected, so it was not replaced");
    // Null lets each caller fall back to its own text: T_NO_FILE for an input, T_WRITE for the
    // output.
    default:
        return nullptr;
    }
}
