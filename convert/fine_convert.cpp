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
#include <future>
#include <new>
#include <string>
#include <system_error>
#include <thread>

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
const char *const T_FINE_NEARLY_FLAT =
    N_("warning: the depth map %1$s is nearly flat (its grey values, in 8 bits, lie within "
       "%2$d to %3$d), so the stereogram shows little shape: white is near, black far");
const char *const T_SWAPPED =
    N_("warning: %1$s looks like a texture and %2$s like a depth map; BACKGROUND comes "
       "first and DEPTH second: were they given the other way round?");

// A map's grey values that span fewer levels than this (in 8 bits) draw
// hardly any shape: a step of 8 of 255 at the default depth moves a point by
// about a hundredth of the texture's width.
constexpr int NEARLY_FLAT = 8;
// A map is smooth and a texture busy: the mean difference of neighbours
// across, in 8-bit greys, of a map that looks like a texture, and of a grey
// texture that looks like a map.
constexpr double BUSY = 10, SMOOTH = 3;

void say(const std::string &line) {
    std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
}

// texture_fits: a texture width the fine mode takes.
bool texture_fits(int w) {
    return w >= FINE_TEXTURE_MIN && w <= FINE_TEXTURE_MAX;
}

// Background: the texture, read and made RGB on a thread of its own while
// the depth map is read, where the process may use more than one processor.
// Its header's sizes are told first (sized), since the depth map's rules
// need them; one whose width the fine mode cannot use is read no further.
struct Background {
    Refusal why = PICTURE_OK;
    int w = 0, h = 0;         // its sizes, or those a refused file announced
    std::vector<uint8_t> rgb; // once read
    ImageLook look;
    int head_w = 0, head_h = 0; // what its header says, once sized is told
    std::promise<void> sized;
    bool told = false;
    void tell(int fw, int fh) {
        if (told) return;
        told = true, head_w = fw, head_h = fh;
        sized.set_value();
    }
    void read(const char *name) {
        try {
            Image bg;
            why = image_read(name, &bg, [this](int fw, int fh) {
                tell(fw, fh);
                return texture_fits(fw);
            });
            w = bg.w, h = bg.h;
            if (why == PICTURE_OK) rgb = image_rgb(bg), look = image_look(bg);
        } catch (const std::bad_alloc &) {
            why = PICTURE_MEMORY;
        }
        tell(0, 0);
    }
};

ExitCode convert(const FineJob &job) {
    const char *out_name = job.output ? job.output : "stereo.png";
    if (int code = output_over_input(out_name, job.dots ? nullptr : job.background, job.depth))
        return ExitCode(code);
    Image depth_pic;
    std::vector<uint8_t> tex_rgb;
    FineTexture tex;
    bool sizes_only = false; // a picture refused for its sizes, not decoded
    ImageLook tex_look;
    // The layout's rules, on the sizes of the depth map's header.
    auto depth_fits = [&](int w, int h) {
        FineTexture t = tex;
        if (job.dots) t.width = job.separation ? job.separation : fine_dots_width(w), t.height = h;
        FineLayout lay;
        return !sizes_only && fine_layout(FineDepth{w, h, nullptr}, t, job.opt, &lay) == FINE_OK;
    };
    Refusal depth_why = PICTURE_OK;
    bool depth_read = false;
    if (!job.dots) {
        Background bg;
        std::future<void> sized = bg.sized.get_future();
        std::thread reader;
        if (plat_cpus() > 1) try {
                reader = std::thread([&] { bg.read(job.background); });
            } catch (const std::system_error &) {
            }
        if (reader.joinable()) {
            sized.wait();
            tex.width = bg.head_w, tex.height = bg.head_h;
            sizes_only = !texture_fits(bg.head_w);
            depth_why = image_read(job.depth, &depth_pic, depth_fits);
            depth_read = true;
            reader.join();
        } else {
            bg.read(job.background);
        }
        // The BACKGROUND's refusal first, as when the two are read in turn.
        if (bg.why != PICTURE_OK && bg.why != PICTURE_RULE) {
            say(report_picture(true, job.background, PictureRead{bg.why, bg.w, bg.h}));
            return EXIT_BACKGROUND;
        }
        sizes_only = bg.why == PICTURE_RULE;
        tex_rgb = std::move(bg.rgb);
        tex_look = bg.look;
        tex.width = bg.w, tex.height = bg.h;
    }
    if (!depth_read) depth_why = image_read(job.depth, &depth_pic, depth_fits);
    if (depth_why == PICTURE_RULE)
        sizes_only = true;
    else if (depth_why != PICTURE_OK) {
        say(report_picture(false, job.depth, PictureRead{depth_why, depth_pic.w, depth_pic.h}));
        return EXIT_DEPTH;
    }
    const ImageLook map_look = sizes_only ? ImageLook{} : image_look(depth_pic);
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
            res = kind == 2 ? image_write_bmp8(out_name, pic.width, pic.height, index.data(), pal,
                                               ncolours, dpi)
                            : image_write_png8(out_name, pic.width, pic.height, index.data(), pal,
                                               ncolours, dpi);
    } else {
        res = kind == 2 ? image_write_bmp24(out_name, pic.width, pic.height, pic.rgb.data(), dpi)
                        : image_write_png(out_name, pic.width, pic.height, pic.rgb.data(), dpi);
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
    for (const std::string &line : report_map_look(job.depth, map_look.colour, map_look.shaped))
        say(line);
    if (flat)
        say(report_format(plat_message(T_FINE_FLAT), job.depth));
    else if (map_look.hi - map_look.lo < NEARLY_FLAT)
        say(report_format(plat_message(T_FINE_NEARLY_FLAT), job.depth, map_look.lo, map_look.hi));
    if (!job.dots && map_look.contrast >= BUSY && !tex_look.colour && tex_look.contrast <= SMOOTH)
        say(report_format(plat_message(T_SWAPPED), job.depth, job.background));
    std::string warnings = true_size ? true_warnings(sized) : "";
    // The narrowest repeat, the nearest points' or with --cross-eyed the far plane's.
    const double near_px = true_size ? sized.near_px : fine_separation(1, tex.width, job.opt.depth);
    warnings +=
        readability(job.dots ? FineTexture{} : tex, near_px, true_size ? sized.dpi : 0, job.background);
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
