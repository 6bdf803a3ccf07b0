/*
 * Turns result codes, refusals and picture facts into message text, which is returned and not
 * printed here. Each template is translated by plat_message at the moment of use and then filled
 * in by report_format. report_failure picks a message by exit code: a refused picture goes on to
 * refused, which may add an ImageMagick command, and a failed output goes on to report_write. The
 * flatness and map-look warnings stand apart and apply to a picture that was made.
 */
#include "convert/report.h"

#include "platform/messages.h"
#include "platform/platform.h"
#include "pictures/image.h"
#include "stereo/synth.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int SHIFT = 6; // the smallest depth that moves a point

// The numbered arguments let a translation reorder them, but the types and their order must match
// the call in report_failure.
const char *const T_WIDE =
    N_("%1$s (%2$d pixels wide) and %3$s (%4$d pixels wide) add up to %5$d pixels, "
       "%6$d more than the 1024 a stereogram may be wide");
const char *const T_TALL =
    N_("%1$s (%2$d x %3$d) is taller than the BACKGROUND %4$s (%5$d x %6$d)");
const char *const T_BG_WIDTH = N_("%1$s is %2$d pixels wide; a BACKGROUND must be 128 to 256 "
                                  "pixels wide");
const char *const T_BG = N_("%s (the BACKGROUND)");
const char *const T_DEPTH = N_("%s (the depth map)");
const char *const T_WRITE = N_("cannot write the stereogram to %1$s");
const char *const T_WRITE_WHY = N_("cannot write the stereogram to %1$s: %2$s");
const char *const T_NOT_REGULAR = N_("it is not a regular file");
const char *const T_WRITE_NO_NAME = N_("cannot write the stereogram to \"\": the name is empty");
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

const char *const T_COLOUR =
    N_("warning: the depth map %s is in colour; a point's depth is the luminance of its "
       "colour, white near and black far");
const char *const T_SHAPED = N_("warning: the depth map %s has transparent pixels; they are "
                                "far, as if the map lay over black");

} // namespace

// Formats twice: the first pass only measures, the second writes into a string of that size. An
// empty result or a formatting error gives an empty string.
std::string report_format(const char *f, ...) {
    va_list a, b;
    va_start(a, f);
    // The measuring pass uses up a, so the writing pass needs its own copy, taken before a is
    // read.
    va_copy(b, a);
    int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    // The extra byte is for the terminating zero, which lands on the string's own terminator.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, f, b);
    va_end(b);
    return s;
}

namespace {

// colourful: a refusal of a file that is no palette BMP at all, or one the
// reader cannot take, which a tool can save again as one it takes.
bool colourful(Refusal why) {
    // Listed here are the refusals that saving the picture again can cure. Others, such as a
    // picture that is too big, fall to the default and get no command.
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
    case PICTURE_KIND:
        return true;
    default:
        return false;
    }
}

// refused: a file the reader refused, named with the part it plays (role),
// and why in plain words; for a file of a kind this tool cannot read, the
// command that makes one it reads from any picture.
std::string refused(const char *role, const char *name, const PictureRead &r) {
    // The name and its role become one translated phrase, which then takes the place of the file
    // name in the refusal's own text.
    std::string who = report_format(plat_message(role), name);
    // The two size refusals are handled first because their templates take numbers as well as the
    // name.
    if (r.why == PICTURE_TOO_BIG)
        return report_format(plat_message(refusal_text(PICTURE_TOO_BIG)), who.c_str(), r.w, r.h,
                             IMAGE_SIZE_MAX, IMAGE_SIZE_MAX);
    if (r.why == PICTURE_EMPTY)
        return report_format(plat_message(refusal_text(PICTURE_EMPTY)), who.c_str(), r.w, r.h);
    const char *text = refusal_text(r.why);
    // A refusal without a text of its own is told as PICTURE_NOFILE, so the format is not null.
    std::string said =
        report_format(plat_message(text ? text : refusal_text(PICTURE_NOFILE)), who.c_str());
    if (!colourful(r.why)) return said;
    // This compares pointers, not letters: callers must pass T_BG itself, since a copy of its text
    // would bring the depth map's command.
    bool texture = role == T_BG;
    return said + "\n" + plat_message(texture ? T_MAKE_TEXTURE : T_MAKE_DEPTH) + "  " +
           (texture ? TEXTURE_COMMAND : RAMP_COMMAND);
}

} // namespace

// The header's extern declaration gives this constant external linkage; without that include a
// const array would be private to its source file.
const char TEXTURE_COMMAND[] = "convert in.png -crop 256x+0+0 +repage -alpha off -colors 256 "
                               "-type Palette -compress none BMP3:texture.bmp";

// The doubled backslashes leave one in the printed text, so that a shell passes the parentheses on
// to ImageMagick. Dithering is off so that each pixel takes its nearest grey in the ramp.
const char RAMP_COMMAND[] =
    "convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 gradient:black-white "
    "-write mpr:ramp +delete \\) -remap mpr:ramp -define bmp:format=bmp3 -compress none "
    "BMP3:depth.bmp";

std::string report_failure(const SynthResult &r, const char *bg, const char *depth,
                           const char *out) {
    // What gor, gor2, vert and vert2 hold is read according to the code: for the size failures gor
    // is the depth map's width and gor2 the BACKGROUND's.
    const Found &n = r.found;
    switch (r.code) {
    case EXIT_TOO_WIDE:
        // For example, a BACKGROUND of 256 and a map of 800 add up to 1056, which is 32 too many.
        return report_format(plat_message(T_WIDE), bg, n.gor2, depth, n.gor, n.gor + n.gor2,
                             n.gor + n.gor2 - 1024);
    case EXIT_TOO_TALL:
        return report_format(plat_message(T_TALL), depth, n.gor, n.vert, bg, n.gor2, n.vert2);
    case EXIT_BG_WIDE:
    case EXIT_BG_NARROW:
        return report_format(plat_message(T_BG_WIDTH), bg, n.gor2);
    case EXIT_BACKGROUND:
        return refused(T_BG, bg, r.why);
    default: // the depth map, or the output once rows were drawn
        // A negative max_depth means that no depth was taken from the map, so the map is blamed;
        // from 0 up, the output is.
        if (n.max_depth < 0) return refused(T_DEPTH, depth, r.why);
        return report_write(out, r.why.why);
    }
}

std::string report_picture(bool background, const char *name, const PictureRead &r) {
    return refused(background ? T_BG : T_DEPTH, name, r);
}

std::string report_write(const char *out, Refusal why) {
    // An empty name is caught first, as the other messages would have nothing to show for it.
    if (!*out) return plat_message(T_WRITE_NO_NAME);
    if (why == PICTURE_SPECIAL)
        return report_format(plat_message(T_WRITE_WHY), out, plat_message(T_NOT_REGULAR));
    // These two reasons say little by themselves, so they pass on to the system's error text
    // below; other reasons use their own text if they have one.
    if (why != PICTURE_NOFILE && why != PICTURE_WRITE)
        if (const char *text = refusal_text(why)) return report_format(plat_message(text), out);
    // The system's own words: a full disk, a folder that is missing or closed.
    if (*plat_error()) return report_format(plat_message(T_WRITE_WHY), out, plat_error());
    return report_format(plat_message(T_WRITE), out);
}

std::string report_flat(const SynthResult &r, const char *depth) {
    int max_depth = r.found.max_depth;
    // A largest depth of 5 warns and 6 does not; a negative one means no depth was recorded, so
    // there is nothing to judge.
    if (max_depth < 0 || max_depth >= SHIFT) return "";
    // Grey-valued maps get a text without the command, because their depth does not hang on the
    // palette's order.
    if (r.why.grey) return report_format(plat_message(T_FLAT_GREY), depth, max_depth);
    return report_format(plat_message(T_FLAT), depth, max_depth) + "  " + RAMP_COMMAND + "\n";
}

std::vector<std::string> report_map_look(const char *depth, bool colour, bool shaped) {
    // The two looks are independent: a map with both gives two lines, colour first.
    std::vector<std::string> lines;
    if (colour) lines.push_back(report_format(plat_message(T_COLOUR), depth));
    if (shaped) lines.push_back(report_format(plat_message(T_SHAPED), depth));
    return lines;
}
