#include "convert/report.h"

#include "platform/messages.h"
#include "platform/platform.h"
#include "pictures/bmp.h"
#include "pictures/image.h"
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
const char *const T_WRITE_WHY = N_("cannot write the stereogram to %1$s: %2$s");
const char *const T_FLAT =
    N_("warning: no depth of the depth map %1$s reaches 6 (its largest colour index is %2$d),\n"
       "so the stereogram is flat. A point's depth is its colour index, not its colour:\n"
       "1- and 4-bit maps, or palettes with white at a low index, show no shape.\n"
       "Save the map with a full 256-entry grey ramp, for example with ImageMagick:\n");

const char *const T_MAKE_TEXTURE =
    N_("A texture of at most 256 colours and 256 pixels across can be made from any picture\n"
       "with ImageMagick:\n");
const char *const T_MAKE_DEPTH =
    N_("A depth map with a full 256-entry grey ramp can be made from any picture with "
       "ImageMagick:\n");
const char *const T_FLAT_GREY =
    N_("warning: no depth of the depth map %1$s reaches 6 (its largest grey value, in 8 bits, is "
       "%2$d),\nso the stereogram is flat. A point's depth is its grey value, white near and "
       "black far:\na map that is black or nearly black shows no shape.\n");
const char *const T_UNREADABLE = N_("%s: the file could not be read");
const char *const T_KIND = N_("%s: not a picture of a kind this tool reads (PNG, JPEG, PBM, PGM, "
                              "PPM, PAM or BMP)");
const char *const T_TOO_BIG = N_("%1$s: the picture is %2$d x %3$d pixels; pictures of at most "
                                 "%4$d x %5$d pixels are read");
const char *const T_PNG_DAMAGED = N_("%s: a damaged PNG file (its data is broken or cut short)");
const char *const T_JPEG_DAMAGED = N_("%s: a damaged JPEG file (its data is broken or cut short)");
const char *const T_PNM_DAMAGED =
    N_("%s: a damaged PBM, PGM, PPM or PAM file (its header or data is broken or cut short)");
const char *const T_BMP_DAMAGED =
    N_("%s: a damaged BMP file (its header or data is broken or cut short)");
const char *const T_JPEG_CMYK =
    N_("%s: CMYK JPEG files are not supported; save it as an RGB or grey JPEG or PNG file");
const char *const T_PNM_KIND = N_("%s: only PBM, PGM, PPM and PAM files of 1 to 4 channels and a "
                                  "maxval of 1 to 65535 are supported");

} // namespace

std::string report_format(const char *f, ...) {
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

namespace {

// colourful: a refusal of a file that is no palette BMP at all, or one the
// reader cannot take, which a tool can save again as one it takes.
bool colourful(int why) {
    switch (why) {
    case BMP_SIGNATURE:
    case BMP_HEADER:
    case BMP_COLOUR16:
    case BMP_COLOUR24:
    case BMP_COLOUR32:
    case BMP_BITS:
    case BMP_BITFIELDS:
    case BMP_JPEG:
    case BMP_PNG:
    case BMP_COMPRESSION:
    case IMAGE_KIND:
        return true;
    default:
        return false;
    }
}

// image_text: why a picture was refused or not written, a format whose one
// %s is the file; null for a failed write, which has a sentence of its own.
const char *image_text(int why) {
    switch (why) {
    case BMP_NOFILE:
        return T_NO_FILE;
    case IMAGE_UNREADABLE:
        return T_UNREADABLE;
    case IMAGE_KIND:
        return T_KIND;
    case IMAGE_PNG_DAMAGED:
        return T_PNG_DAMAGED;
    case IMAGE_JPEG_DAMAGED:
        return T_JPEG_DAMAGED;
    case IMAGE_PNM_DAMAGED:
        return T_PNM_DAMAGED;
    case IMAGE_BMP_DAMAGED:
        return T_BMP_DAMAGED;
    case IMAGE_JPEG_CMYK:
        return T_JPEG_CMYK;
    case IMAGE_PNM_KIND:
        return T_PNM_KIND;
    default:
        return refusal_text(why);
    }
}

// refused: a file the reader refused, named with the part it plays (role),
// and why in plain words; for a file of a kind this tool cannot read, the
// command that makes one it reads from any picture.
std::string refused(const char *role, const char *name, int why, int w, int h) {
    std::string who = report_format(plat_message(role), name);
    if (why == IMAGE_TOO_BIG)
        return report_format(plat_message(T_TOO_BIG), who.c_str(), w, h, IMAGE_SIZE_MAX,
                             IMAGE_SIZE_MAX);
    const char *text = image_text(why);
    std::string said = report_format(plat_message(text ? text : T_NO_FILE), who.c_str());
    if (!colourful(why)) return said;
    bool texture = role == T_BG;
    return said + "\n" + plat_message(texture ? T_MAKE_TEXTURE : T_MAKE_DEPTH) + "  " +
           (texture ? TEXTURE_COMMAND : RAMP_COMMAND);
}

} // namespace

const char TEXTURE_COMMAND[] = "convert in.png -crop 256x+0+0 +repage -alpha off -colors 256 "
                               "-type Palette -compress none BMP3:texture.bmp";

const char RAMP_COMMAND[] =
    "convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 gradient:black-white "
    "-write mpr:ramp +delete \\) -remap mpr:ramp -define bmp:format=bmp3 -compress none "
    "BMP3:depth.bmp";

std::string report_failure(int res, const char *bg, const char *depth, const char *out) {
    const Found &n = found;
    switch (res) {
    case 1:
        return report_format(plat_message(T_WIDE), bg, n.gor2, depth, n.gor, n.gor + n.gor2,
                             n.gor + n.gor2 - 1024);
    case 2:
        return report_format(plat_message(T_TALL), depth, n.gor, n.vert, bg, n.gor2, n.vert2);
    case 3:
    case 4:
        return report_format(plat_message(T_BG_WIDTH), bg, n.gor2);
    case 5:
        return refused(T_BG, bg, bmp_why, any_refused_w, any_refused_h);
    default: // 6: the depth map, or the output once rows were drawn
        if (n.max_depth < 0) return refused(T_DEPTH, depth, bmp_why, any_refused_w, any_refused_h);
        return report_write(out, bmp_why);
    }
}

std::string report_picture(bool background, const char *name, int why, int w, int h) {
    return refused(background ? T_BG : T_DEPTH, name, why, w, h);
}

std::string report_write(const char *out, int why) {
    if (why != BMP_NOFILE && why != BMP_WRITE)
        if (const char *text = image_text(why)) return report_format(plat_message(text), out);
    // The system's own words: a full disk, a folder that is missing or closed.
    if (*plat_error()) return report_format(plat_message(T_WRITE_WHY), out, plat_error());
    return report_format(plat_message(T_WRITE), out);
}

std::string report_flat(const char *depth) {
    if (found.max_depth < 0 || found.max_depth >= SHIFT) return "";
    if (any_grey) return report_format(plat_message(T_FLAT_GREY), depth, found.max_depth);
    return report_format(plat_message(T_FLAT), depth, found.max_depth) + "  " + RAMP_COMMAND + "\n";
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
        return N_("%s: the picture's width is negative");
    case BMP_TOO_BIG:
        return N_("%s: pictures of 32768 pixels or more across or down are not supported");
    case BMP_MEMORY:
        return N_("%s: not enough memory for the picture");
    case BMP_PROTECTED:
        return N_("%s: write-protected, so it was not replaced");
    default:
        return nullptr;
    }
}
