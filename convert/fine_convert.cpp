#include "convert/fine_convert.h"

#include "convert/job_checks.h"
#include "convert/names.h"
#include "convert/readability.h"
#include "convert/report.h"
#include "fine/fine_bands.h"
#include "pictures/image.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/synth.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <string>

namespace {

const char *const T_TEX_WIDTH = N_("%1$s is %2$d pixels wide; in the fine mode a BACKGROUND "
                                   "must be 32 to 1024 pixels wide");
const char *const T_FINE_WIDE =
    N_("%1$s (%2$d pixels wide) and a texture %3$d pixels wide add up to %4$d pixels, "
       "%5$d more than the 16384 a stereogram may be wide");
const char *const T_FINE_TALL =
    N_("%1$s is %2$d pixels tall; with the guide strip the stereogram would be %3$d, "
       "more than the 16384 it may be tall");
const char *const T_FINE_FLAT = N_("warning: the depth map %s is black all over, so the "
                                   "stereogram is flat: white is near, black far");

void say(const std::string &line) {
    std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
}

// read: a picture named on the command line, or the line that says why not.
// One whose sizes the job cannot use (fits) is read no further: im has its
// sizes alone, and sizes_only is set.
bool read(const char *name, bool background, Image *im, const SizeRule &fits, bool *sizes_only) {
    Refusal why = image_read(cp866_name(name).c_str(), im, fits);
    if (why == PICTURE_RULE) *sizes_only = true;
    if (why == PICTURE_OK || why == PICTURE_RULE) return true;
    say(report_picture(background, name, PictureRead{why, im->w, im->h}));
    return false;
}

ExitCode convert(const FineJob &job) {
    const char *out_name = job.output ? job.output : "stereo.png";
    if (int code = output_over_input(out_name, job.dots ? nullptr : job.background, job.depth))
        return ExitCode(code);
    Image depth_pic;
    std::vector<uint8_t> tex_rgb;
    FineTexture tex;
    bool sizes_only = false; // a picture refused for its sizes, not decoded
    if (!job.dots) {
        Image bg;
        auto tex_fits = [](int w, int) { return w >= FINE_TEXTURE_MIN && w <= FINE_TEXTURE_MAX; };
        if (!read(job.background, true, &bg, tex_fits, &sizes_only)) return EXIT_BACKGROUND;
        if (!sizes_only) tex_rgb = image_rgb(bg);
        tex.width = bg.w, tex.height = bg.h;
    }
    // The layout's rules, on the sizes of the header.
    auto depth_fits = [&](int w, int h) {
        FineTexture t = tex;
        if (job.dots) t.width = job.separation ? job.separation : fine_dots_width(w), t.height = h;
        FineLayout lay;
        return !sizes_only && fine_layout(FineDepth{w, h, nullptr}, t, job.opt, &lay) == FINE_OK;
    };
    if (!read(job.depth, false, &depth_pic, depth_fits, &sizes_only)) return EXIT_DEPTH;
    std::vector<uint16_t> z;
    if (!sizes_only) z = image_depth(depth_pic);
    depth_pic.px = Samples();
    FineDepth map{depth_pic.w, depth_pic.h, z.data()};
    if (job.dots) {
        tex.width = job.separation ? job.separation : fine_dots_width(map.width);
        tex.height = map.height;
        if (!sizes_only) tex_rgb = fine_dots(job.seed, tex.width, tex.height);
    }
    tex.rgb = tex_rgb.data();

    FinePicture pic;
    TrueLayout sized;
    const bool true_size = job.sizes.any();
    if (true_size) {
        std::string why =
            true_layout(job.sizes, job.opt.depth, job.separation, map.width, map.height, &sized);
        if (!why.empty()) {
            say(why);
            return EXIT_USAGE;
        }
    }
    // One worker a processor the process may use, so that a pinned run
    // starts no threads that would only wait for their turn.
    FineLayout refused;
    switch (sizes_only ? fine_layout(map, tex, job.opt, &refused)
            : true_size ? true_render(map, job.dots ? FineTexture{} : tex, job.opt, sized, job.seed,
                                      &pic, plat_cpus())
                        : fine_render(map, tex, job.opt, &pic, plat_cpus())) {
    case FINE_OK:
        break;
    case FINE_TEXTURE_NARROW:
    case FINE_TEXTURE_WIDE:
        say(report_format(plat_message(T_TEX_WIDTH), job.background, tex.width));
        return tex.width < FINE_TEXTURE_MIN ? EXIT_BG_NARROW : EXIT_BG_WIDE;
    case FINE_TOO_WIDE:
        say(report_format(plat_message(T_FINE_WIDE), job.depth, map.width, tex.width,
                          map.width + tex.width, map.width + tex.width - FINE_SIZE_MAX));
        return EXIT_TOO_WIDE;
    case FINE_TOO_TALL: {
        FineLayout lay; // the strip's height, from a map one row tall
        fine_layout(FineDepth{map.width, 1, map.z}, tex, job.opt, &lay);
        say(report_format(plat_message(T_FINE_TALL), job.depth, map.height,
                          map.height + lay.strip));
        return EXIT_TOO_TALL;
    }
    case FINE_EMPTY: {
        // BACKGROUND first, as it was read first; the dots take the map's height.
        bool bg = !job.dots && (tex.width <= 0 || tex.height <= 0);
        say(report_picture(
            bg, bg ? job.background : job.depth,
            PictureRead{PICTURE_EMPTY, bg ? tex.width : map.width, bg ? tex.height : map.height}));
        return bg ? EXIT_BACKGROUND : EXIT_DEPTH;
    }
    case FINE_NO_MEMORY:
        say(report_write(out_name, PICTURE_MEMORY));
        return EXIT_DEPTH;
    default: // the options were checked on the command line
        return EXIT_USAGE;
    }

    std::string name = cp866_name(out_name);
    int kind = fine_output_kind(out_name);
    const double dpi = true_size ? sized.dpi : 0;
    Refusal res;
    if (job.palette) {
        // The texture's own colours, at most 256 of them, and each pixel the
        // nearest of them.
        std::vector<uint8_t> tex_index, index;
        uint8_t pal[256][3];
        int ncolours = 0;
        res = image_quantize(tex.rgb, tex.width, tex.height, &tex_index, pal, &ncolours);
        if (res == PICTURE_OK)
            res = image_remap(pic.rgb.data(), pic.width, pic.height, pal, ncolours, &index);
        if (res == PICTURE_OK)
            res = kind == 2 ? image_write_bmp8(name.c_str(), pic.width, pic.height, index.data(),
                                               pal, ncolours, dpi)
                            : image_write_png8(name.c_str(), pic.width, pic.height, index.data(),
                                               pal, ncolours, dpi);
    } else {
        res = kind == 2
                  ? image_write_bmp24(name.c_str(), pic.width, pic.height, pic.rgb.data(), dpi)
                  : image_write_png(name.c_str(), pic.width, pic.height, pic.rgb.data(), dpi);
    }
    if (res != PICTURE_OK) {
        say(report_write(out_name, res));
        return EXIT_DEPTH;
    }
    bool flat = true;
    for (uint16_t v : z)
        if (v) {
            flat = false;
            break;
        }
    if (flat) say(report_format(plat_message(T_FINE_FLAT), job.depth));
    std::string warnings = true_size ? true_warnings(sized) : "";
    // The narrowest repeat, the nearest points' or with --cross-eyed the far plane's.
    const double near_px = true_size ? sized.near_px : fine_separation(1, tex.width, job.opt.depth);
    warnings += readability(job.dots ? FineTexture{} : tex, map, near_px, true_size ? sized.dpi : 0,
                            job.background, job.depth);
    for (; !warnings.empty(); warnings.erase(0, warnings.find('\n') + 1))
        say(warnings.substr(0, warnings.find('\n')));
    return EXIT_WRITTEN;
}

} // namespace

int fine_convert(const FineJob &job) {
    try {
        return convert(job);
    } catch (const std::bad_alloc &) {
        say(report_write(job.output ? job.output : "stereo.png", PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
}
