/*
 * Reads a stereogram, has fine_reveal search it for depth, and writes the result as a PNG.
 * reveal_convert wraps reveal to catch a lack of memory, and reveal calls reveal_file for the
 * reading and searching before it writes. Failures are printed where they are found and travel
 * upwards as exit codes, so a caller must not report them again.
 */
#include "convert/reveal_convert.h"

#include "convert/names.h"
#include "convert/report.h"
#include "fine/reveal.h"
#include "pictures/image.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/synth.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

const char *const T_STEREOGRAM = N_("%s (the stereogram)");
const char *const T_NO_REPEAT =
    N_("no repeat found in %s: it does not look like a single-image stereogram, so no depth "
       "map was written");
const char *const T_WRITE_MAP = N_("cannot write the depth map to %1$s");
const char *const T_WRITE_MAP_WHY = N_("cannot write the depth map to %1$s: %2$s");

void say(const std::string &line) {
    std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
}

// refused: the stereogram could not be read, in plain words.
std::string refused(const char *name, Refusal why, const Image &im) {
    std::string who = report_format(plat_message(T_STEREOGRAM), name);
    // The size comes from im, so image_read has to leave the dimensions there even when it refuses
    // the picture.
    if (why == PICTURE_TOO_BIG)
        return report_format(plat_message(refusal_text(PICTURE_TOO_BIG)), who.c_str(), im.w, im.h,
                             IMAGE_SIZE_MAX, IMAGE_SIZE_MAX);
    const char *text = refusal_text(why);
    return report_format(plat_message(text ? text : refusal_text(PICTURE_NOFILE)), who.c_str());
}

std::string not_written(const char *out, Refusal why) {
    // PICTURE_WRITE goes straight to the system's error text, which says more; other reasons use
    // their own text first.
    if (why != PICTURE_WRITE)
        if (const char *text = refusal_text(why)) return report_format(plat_message(text), out);
    if (*plat_error()) return report_format(plat_message(T_WRITE_MAP_WHY), out, plat_error());
    return report_format(plat_message(T_WRITE_MAP), out);
}

int reveal(const RevealJob &job) {
    const char *out_name = job.output ? job.output : "depth.png";
    std::vector<uint8_t> rgb;
    RevealResult r;
    // Any code but 0 has already been explained on stderr, and no output has been touched yet.
    if (int code = reveal_file(job.stereogram, job.cross_eyed, &rgb, &r)) return code;
    std::string name = out_name;
    Refusal res;
    if (job.shaded) {
        // The relief has one grey per pixel, while the writer takes three bytes per pixel, so each
        // grey is repeated.
        std::vector<uint8_t> grey = reveal_shaded(r.depth, r.width, r.height), px(grey.size() * 3);
        for (size_t i = 0; i < grey.size(); ++i)
            px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = grey[i];
        res = image_write_png(name.c_str(), r.width, r.height, px.data());
    } else {
        // The plain depth map keeps its 16 bits per pixel instead of being cut to 8.
        res = image_write_png16(name.c_str(), r.width, r.height, r.depth.data());
    }
    if (res != PICTURE_OK) {
        say(not_written(out_name, res));
        return EXIT_DEPTH;
    }
    return EXIT_WRITTEN;
}

} // namespace

// On success r holds the depth and rgb the picture's pixels; rgb is also filled when no repeat is
// found, but not when reading fails.
int reveal_file(const char *name, bool cross_eyed, std::vector<uint8_t> *rgb, RevealResult *r) {
    Image im;
    Refusal why = image_read(name, &im);
    if (why != PICTURE_OK) {
        say(refused(name, why, im));
        return EXIT_DEPTH;
    }
    *rgb = image_rgb(im);
    *r = fine_reveal(RevealPicture{im.w, im.h, rgb->data()}, cross_eyed);
    if (r->status != REVEAL_OK) {
        say(report_format(plat_message(T_NO_REPEAT), name));
        return EXIT_NO_REPEAT;
    }
    return 0;
}

int reveal_convert(const RevealJob &job) {
    // Running out of memory at any step of the job ends here, and is told against the output's
    // name.
    try {
        return reveal(job);
    } catch (const std::bad_alloc &) {
        say(not_written(job.output ? job.output : "depth.png", PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
}
