#include "convert/fine_convert.h"

#include "convert/convert_kinds.h"

#include "convert/job_checks.h"
#include "convert/names.h"
#include "convert/readability.h"
#include "convert/report.h"
#include "fine/fine_bands.h"
#include "pictures/image.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "scene/import.h"
#include "scene/text.h"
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

const char *const T_NO_FILE =
    N_("%s: there is no such file, or it is not an ordinary file that can be read");
const char *const T_NO_FONT_FILE =
    N_("the font %s cannot be read: it is missing or not an ordinary file that can be read; "
       "install fonts-dejavu-core or name a TTF or OTF font with --font");
const char *const T_NO_FONT = N_("%s: not a font that can be read (TrueType or OpenType)");
const char *const T_EMPTY_TEXT = N_("the text has no letter to show");
const char *const T_BAD_TEXT = N_("the text is not UTF-8");
const char *const T_TEXT_FITS_NOT =
    N_("the text does not fit a %1$d x %2$d map at a legible size (8 pixels a letter at "
       "least): use fewer or shorter words, or a larger --size");
const char *const T_NOT_MODEL = N_("%s: not a model that can be read (OBJ, STL, PLY, or glTF 2.0 "
                                   "as .gltf or .glb), or damaged");
const char *const T_TRUNCATED = N_("%s: the file ends before the model it announces is complete");
const char *const T_BAD_NUMBER = N_("%s: a coordinate is not a number or is infinite");
const char *const T_BAD_INDEX = N_("%s: a face names a vertex the file does not have");
const char *const T_TOO_MANY =
    N_("%s: the model has more than 10000000 triangles, the most that is drawn");
const char *const T_NO_TRIANGLES = N_("%s: the model has no triangle to draw");
const char *const T_OUTSIDE = N_("%s: the model points at a file outside its own folder, or at "
                                 "a URL; only files in its folder are read");
const char *const T_MISSING = N_("%s: a file the model needs in its folder is missing");
const char *const T_WRITE_DEPTH = N_("cannot write the depth map to %1$s");
const char *const T_WRITE_DEPTH_WHY = N_("cannot write the depth map to %1$s: %2$s");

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

// bytes: the whole of a file named as the user gave it; false when it
// cannot be read.
bool bytes(const std::string &name, std::vector<uint8_t> *out) {
    int h = plat_open(cp866_name(name.c_str()).c_str());
    if (h < 0) return false;
    long n = plat_length(h);
    bool ok = n >= 0;
    if (ok) {
        out->resize(size_t(n));
        ok = n == 0 || plat_read(h, out->data(), n) == n;
    }
    plat_close(h);
    return ok;
}

// model_text: what a model's refusal says.
const char *model_text(int why) {
    switch (why) {
    case SCENE_TRUNCATED:
        return T_TRUNCATED;
    case SCENE_BAD_NUMBER:
        return T_BAD_NUMBER;
    case SCENE_BAD_INDEX:
        return T_BAD_INDEX;
    case SCENE_TOO_MANY:
        return T_TOO_MANY;
    case SCENE_NO_TRIANGLES:
        return T_NO_TRIANGLES;
    case SCENE_OUTSIDE_FILE:
        return T_OUTSIDE;
    case SCENE_MISSING_FILE:
        return T_MISSING;
    default:
        return T_NOT_MODEL;
    }
}

// scene_depth: the job's words or model as its depth map, or the line that
// says why not.
bool scene_depth(const FineJob &job, SceneMap *map) {
    int w = job.width ? job.width : SCENE_DEFAULT_W, h = job.height ? job.height : SCENE_DEFAULT_H;
    std::vector<uint8_t> data;
    if (job.text) {
        const char *font = job.font ? job.font : SCENE_DEFAULT_FONT;
        if (!bytes(font, &data)) {
            say(report_format(plat_message(job.font ? T_NO_FILE : T_NO_FONT_FILE), font));
            return false;
        }
        SceneText t;
        t.words = job.words;
        t.bevel = job.bevel;
        switch (scene_text(data.data(), data.size(), t, w, h, map)) {
        case SCENE_OK:
            return true;
        case SCENE_NO_FONT:
            say(report_format(plat_message(T_NO_FONT), font));
            return false;
        case SCENE_EMPTY_TEXT:
            say(plat_message(T_EMPTY_TEXT));
            return false;
        case SCENE_BAD_TEXT:
            say(plat_message(T_BAD_TEXT));
            return false;
        default:
            say(report_format(plat_message(T_TEXT_FITS_NOT), w, h));
            return false;
        }
    }
    if (!bytes(job.model, &data)) {
        say(report_format(plat_message(T_NO_FILE), job.model));
        return false;
    }
    // The files a model names are looked for beside it, and only there.
    std::string folder(job.model);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
    SceneFiles files = [&folder](const std::string &name, std::vector<uint8_t> *b) {
        return scene_local_name(name) && bytes(folder + name, b);
    };
    Mesh mesh;
    int r = convert_model(job.model, data.data(), data.size(), files, &mesh);
    data = std::vector<uint8_t>();
    if (r == SCENE_OK) r = scene_render(mesh, w, h, job.view, map);
    if (r == SCENE_OK) return true;
    say(report_format(plat_message(model_text(r)), job.model));
    return false;
}

ExitCode convert(const FineJob &job) {
    const char *out_name = job.output ? job.output : "stereo.png";
    // A scene's model is its depth map here; the saved map may replace no
    // input either.
    const char *source = job.depth ? job.depth : job.model;
    const char *bg_name = job.dots ? nullptr : job.background;
    if (int code = output_over_input(out_name, bg_name, source)) return ExitCode(code);
    if (job.save_depth)
        if (int code = output_over_input(job.save_depth, bg_name, source)) return ExitCode(code);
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
    SceneMap made;
    if (job.scene()) {
        // A texture refused for its sizes leaves the scene unmade: the
        // layout says why with the scene's sizes.
        if (sizes_only) {
            made.width = job.width ? job.width : SCENE_DEFAULT_W;
            made.height = job.height ? job.height : SCENE_DEFAULT_H;
        } else if (!scene_depth(job, &made)) {
            return EXIT_DEPTH;
        }
    } else {
        if (!read(job.depth, false, &depth_pic, depth_fits, &sizes_only)) return EXIT_DEPTH;
        if (!sizes_only) made.z = image_depth(depth_pic);
        made.width = depth_pic.w, made.height = depth_pic.h;
        depth_pic.px = Samples();
    }
    const SceneShaping plain;
    const SceneShaping &sh = job.shaping;
    if (!made.z.empty() && (sh.invert || sh.low != plain.low || sh.high != plain.high ||
                            sh.gamma != plain.gamma || sh.smooth != plain.smooth))
        scene_shape(&made, sh);
    const std::vector<uint16_t> &z = made.z;
    FineDepth map{made.width, made.height, z.data()};
    // What the messages call the map: its file, the model, or the words.
    const char *depth_name = job.depth ? job.depth : job.model ? job.model : "--text";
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
        say(report_format(plat_message(T_FINE_WIDE), depth_name, map.width, tex.width,
                          map.width + tex.width, map.width + tex.width - FINE_SIZE_MAX));
        return EXIT_TOO_WIDE;
    case FINE_TOO_TALL: {
        FineLayout lay; // the strip's height, from a map one row tall
        fine_layout(FineDepth{map.width, 1, map.z}, tex, job.opt, &lay);
        say(report_format(plat_message(T_FINE_TALL), depth_name, map.height,
                          map.height + lay.strip));
        return EXIT_TOO_TALL;
    }
    case FINE_EMPTY: {
        // BACKGROUND first, as it was read first; the dots take the map's height.
        bool bg = !job.dots && (tex.width <= 0 || tex.height <= 0);
        say(report_picture(
            bg, bg ? job.background : depth_name,
            PictureRead{PICTURE_EMPTY, bg ? tex.width : map.width, bg ? tex.height : map.height}));
        return bg ? EXIT_BACKGROUND : EXIT_DEPTH;
    }
    case FINE_NO_MEMORY:
        say(report_write(out_name, PICTURE_MEMORY));
        return EXIT_DEPTH;
    default: // the options were checked on the command line
        return EXIT_USAGE;
    }

    // The map used goes first, so that a failure to write it leaves no
    // stereogram; one made new here goes again if the stereogram fails.
    bool depth_was_new = false;
    std::string depth_file;
    if (job.save_depth) {
        depth_file = cp866_name(job.save_depth);
        int probe = plat_open(depth_file.c_str());
        depth_was_new = probe < 0;
        if (probe >= 0) plat_close(probe);
        Refusal r = image_write_png16(depth_file.c_str(), map.width, map.height, z.data());
        if (r != PICTURE_OK) {
            if (r == PICTURE_PROTECTED || r == PICTURE_MEMORY)
                say(report_write(job.save_depth, r));
            else if (*plat_error())
                say(report_format(plat_message(T_WRITE_DEPTH_WHY), job.save_depth, plat_error()));
            else
                say(report_format(plat_message(T_WRITE_DEPTH), job.save_depth));
            return EXIT_DEPTH;
        }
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
        if (depth_was_new) plat_remove(depth_file.c_str());
        return EXIT_DEPTH;
    }
    bool flat = true;
    for (uint16_t v : z)
        if (v) {
            flat = false;
            break;
        }
    if (flat) say(report_format(plat_message(T_FINE_FLAT), depth_name));
    std::string warnings = true_size ? true_warnings(sized) : "";
    // The narrowest repeat, the nearest points' or with --cross-eyed the far plane's.
    const double near_px = true_size ? sized.near_px : fine_separation(1, tex.width, job.opt.depth);
    warnings += readability(job.dots ? FineTexture{} : tex, map, near_px, true_size ? sized.dpi : 0,
                            job.background, depth_name);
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
