#include "convert/fine_convert.h"

#include "convert/convert_kinds.h"
#include "convert/job_checks.h"
#include "convert/names.h"
#include "convert/phases.h"
#include "convert/readability.h"
#include "convert/report.h"
#include "convert/words.h"
#include "fine/fine_bands.h"
#include "pictures/image.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "scene/import.h"
#include "stereo/synth.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <optional>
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
    int w = 0, h = 0;           // its sizes, or those a refused file announced
    Image image;                // once read
    std::vector<uint8_t> rgb;   // and as 8-bit RGB, where its own samples are not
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
            Image &bg = image;
            why = image_read(name, &bg, [this](int fw, int fh) {
                tell(fw, fh);
                return texture_fits(fw);
            });
            w = bg.w, h = bg.h;
            if (why == PICTURE_OK && (bg.channels != 3 || bg.bits != 8)) rgb = image_rgb(bg);
            phase("texture");
        } catch (const std::bad_alloc &) {
            why = PICTURE_MEMORY;
        }
        tell(0, 0);
    }
};

// bytes: the whole of a file named as the user gave it; false when it
// cannot be read.
bool bytes(const std::string &name, std::vector<uint8_t> *out) {
    int h = plat_open(name.c_str());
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
// says why not. A model read once is kept in *keep, when given, for the
// next call.
bool scene_depth(const FineJob &job, SceneMap *map, Mesh *keep = nullptr) {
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
        switch (words_depth(data.data(), data.size(), t, w, h, map)) {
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
    if (keep && keep->triangles()) {
        int r = scene_render(*keep, w, h, job.view, map);
        if (r == SCENE_OK) return true;
        say(report_format(plat_message(model_text(r)), job.model));
        return false;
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
    if (r == SCENE_OK && keep) *keep = std::move(mesh);
    if (r == SCENE_OK) return true;
    say(report_format(plat_message(model_text(r)), job.model));
    return false;
}

// OldOutput: the file an output replaces, held open from just before its
// replacement until the job's end. Where it is the last link to its file,
// the rename drops only the name, and the file's blocks, whose freeing
// takes as long as a tenth of a wide job's rows, are freed by the close, on
// a thread of its own while the job's own memory is given back. Declared
// before everything else of the job, so that it is the last thing to go.
struct OldOutput {
    int h = -1;
    std::thread closer;
    void hold(const char *name) { h = plat_open(name); }
    void let_go() {
        if (h < 0) return;
        const int old = h;
        h = -1;
        if (plat_cpus() > 1) try {
                closer = std::thread([old] { plat_close(old); });
                return;
            } catch (const std::system_error &) {
            }
        plat_close(old);
    }
    ~OldOutput() {
        let_go();
        if (closer.joinable()) closer.join();
    }
};

ExitCode convert(const FineJob &job) {
    OldOutput old_output;
    const char *out_name = job.output ? job.output : "stereo.png";
    // A scene's model is its depth map here; the saved map may replace no
    // input either.
    const char *source = job.depth ? job.depth : job.model;
    const char *bg_name = job.dots ? nullptr : job.background;
    if (int code = output_over_input(out_name, bg_name, source)) return ExitCode(code);
    if (job.save_depth)
        if (int code = output_over_input(job.save_depth, bg_name, source)) return ExitCode(code);
    DepthReader map_file;
    Image &depth_pic = map_file.picture;
    std::vector<uint8_t> tex_rgb;
    FineTexture tex;
    bool sizes_only = false; // a picture refused for its sizes, not decoded
    Image tex_image;         // the texture as read: its samples, where they are 8-bit RGB
    // The layout's rules, on the sizes of the depth map's header.
    auto depth_fits = [&](int w, int h) {
        FineTexture t = tex;
        if (job.dots) t.width = job.separation ? job.separation : fine_dots_width(w), t.height = h;
        FineLayout lay;
        return !sizes_only && fine_layout(FineDepth{w, h, nullptr}, t, job.opt, &lay) == FINE_OK;
    };
    Refusal depth_why = PICTURE_OK;
    bool depth_read = false;
    const SceneShaping plain;
    const SceneShaping &sh = job.shaping;
    const bool shaping = sh.invert || sh.low != plain.low || sh.high != plain.high ||
                         sh.gamma != plain.gamma || sh.smooth != plain.smooth;
    const bool true_size = job.sizes.any();
    SceneMap made;
    // A picture's depth, in room that is not cleared first; a scene's, or a
    // shaped one, in made.
    std::vector<uint16_t, Uninitialised<uint16_t>> image_z;
    ImageLook map_look;
    // Where the process has more than one processor, a map read a row at a
    // time (a PNG) that is neither shaped nor drawn at true size nor reduced
    // to a palette goes on being read while its first bands are drawn: the
    // bands wait for their rows.
    std::atomic<int> map_rows{0};
    std::future<Refusal> map_read;
    auto read_rows = [&]() -> Refusal {
        Refusal r;
        try {
            r = map_file.rows(image_z.data(), &map_look, [&](int n) {
                map_rows.store(n, std::memory_order_release);
                map_rows.notify_all();
            });
        } catch (const std::bad_alloc &) {
            r = PICTURE_MEMORY;
        }
        if (r != PICTURE_OK) { // and the bands waiting for rows are drawn no further
            map_rows.store(-1, std::memory_order_release);
            map_rows.notify_all();
        }
        phase("depth-look");
        return r;
    };
    // begin_rows: such a map's rows begun on a thread of their own, once its
    // header is read; nothing where it cannot be (then they are read in turn).
    auto begin_rows = [&] {
        if (!map_file.by_rows() || plat_cpus() < 2 || shaping || true_size || job.palette) return;
        try {
            image_z.resize(size_t(depth_pic.w) * size_t(depth_pic.h));
            map_read = std::async(std::launch::async, read_rows);
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
    };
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
            // A scene is made once the texture is known good.
            if (!job.scene()) {
                depth_why = map_file.open(job.depth, depth_fits);
                depth_read = true;
                phase("depth-read");
                // Its rows while the texture is still being read.
                if (depth_why == PICTURE_OK && !sizes_only) begin_rows();
            }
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
        tex_image = std::move(bg.image);
        tex.width = bg.w, tex.height = bg.h;
    }
    if (job.scene()) {
        // A texture refused for its sizes leaves the scene unmade: the
        // layout says why with the scene's sizes.
        if (sizes_only) {
            made.width = job.width ? job.width : SCENE_DEFAULT_W;
            made.height = job.height ? job.height : SCENE_DEFAULT_H;
        } else if (!scene_depth(job, &made)) {
            return EXIT_DEPTH;
        }
        map_look.lo = 0, map_look.hi = 255; // grey, and as deep as a scene goes
    } else {
        if (!depth_read) depth_why = map_file.open(job.depth, depth_fits), phase("depth-read");
        if (depth_why == PICTURE_RULE)
            sizes_only = true;
        else if (depth_why != PICTURE_OK) {
            say(report_picture(false, job.depth, PictureRead{depth_why, depth_pic.w, depth_pic.h}));
            return EXIT_DEPTH;
        }
        // The depth once, and the map's looks from it.
        if (!sizes_only) {
            if (!map_read.valid()) begin_rows();
            if (!map_read.valid()) {
                image_z.resize(size_t(depth_pic.w) * size_t(depth_pic.h));
                depth_why = read_rows();
                if (depth_why != PICTURE_OK) {
                    say(report_picture(false, job.depth,
                                       PictureRead{depth_why, depth_pic.w, depth_pic.h}));
                    return EXIT_DEPTH;
                }
            }
        }
        made.width = depth_pic.w, made.height = depth_pic.h;
    }
    if (shaping && !image_z.empty()) {
        made.z.assign(image_z.begin(), image_z.end());
        image_z = {};
    }
    if (!made.z.empty() && shaping) scene_shape(&made, sh);
    const uint16_t *z = image_z.empty() ? made.z.data() : image_z.data();
    const size_t z_count = image_z.empty() ? made.z.size() : image_z.size();
    FineDepth map{made.width, made.height, z};
    // What the messages call the map: its file, the model, or the words.
    const char *depth_name = job.depth ? job.depth : job.model ? job.model : "--text";
    if (job.dots) {
        tex.width = job.separation ? job.separation : fine_dots_width(map.width);
        tex.height = map.height;
        if (!sizes_only) tex_rgb = fine_dots(job.seed, tex.width, tex.height);
    }
    tex.rgb = tex_rgb.empty() && !job.dots ? tex_image.px.data() : tex_rgb.data();

    FinePicture pic;
    TrueLayout sized;
    if (true_size) {
        std::string why =
            true_layout(job.sizes, job.opt.depth, job.separation, map.width, map.height, &sized);
        if (!why.empty()) {
            say(why);
            return EXIT_USAGE;
        }
    }
    // A true-colour PNG is compressed, or a BMP's rows turned, a band at a
    // time by the worker that drew the band, while its rows are still in that
    // processor's cache.
    int kind = fine_output_kind(out_name);
    FineLayout lay;
    const bool drawn = !sizes_only && !true_size && fine_layout(map, tex, job.opt, &lay) == FINE_OK;
    std::unique_ptr<PngBands> png;
    std::unique_ptr<BmpBands> bmp;
    if (drawn && !job.palette && kind != 2) {
        png = std::make_unique<PngBands>(lay.width, lay.height);
        png->stream(out_name);
    }
    if (drawn && !job.palette && kind == 2) {
        bmp = std::make_unique<BmpBands>(lay.width, lay.height);
        bmp->stream(out_name);
    }
    // The texture's warnings: worked out beside the drawing, where the
    // process has more than one processor, since they need the texture alone.
    // The narrowest repeat, the nearest points' or with --cross-eyed the far plane's.
    const double near_px = true_size ? sized.near_px : fine_separation(1, tex.width, job.opt.depth);
    auto texture_warnings = [&] {
        return readability(job.dots ? FineTexture{} : tex, near_px, true_size ? sized.dpi : 0,
                           job.background);
    };
    // One that finds no memory there leaves them to be worked out at the end,
    // as where it never started.
    std::future<std::optional<std::string>> told;
    if (drawn && plat_cpus() > 1) try {
            told = std::async(std::launch::async, [&]() -> std::optional<std::string> {
                try {
                    auto said = texture_warnings();
                    phase("readability");
                    return said;
                } catch (const std::bad_alloc &) {
                    return std::nullopt;
                }
            });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
    phase("rows-begin");
    // The writer takes every band as it is drawn, so no whole picture is kept.
    FineFlow flow;
    flow.keep = !png && !bmp;
    if (map_read.valid()) flow.map_rows = &map_rows;
    if (png) {
        flow.band_rows = png->rows;
        flow.done = [&png](int y0, int, const uint8_t *rgb) {
            if (!png->band(y0 / png->rows, rgb)) throw std::bad_alloc();
        };
    }
    if (bmp) flow.done = [&bmp](int y0, int y1, const uint8_t *rgb) { bmp->band(y0, y1, rgb); };
    // One worker a processor the process may use, so that a pinned run
    // starts no threads that would only wait for their turn.
    const int result = sizes_only  ? fine_layout(map, tex, job.opt, &lay)
                       : true_size ? true_render(map, job.dots ? FineTexture{} : tex, job.opt,
                                                 sized, job.seed, &pic, plat_cpus())
                                   : fine_render(map, tex, job.opt, &pic, plat_cpus(), flow);
    phase("rows");
    // A map found damaged on its way in is refused as if read first.
    if (map_read.valid() && (depth_why = map_read.get()) != PICTURE_OK) {
        say(report_picture(false, job.depth, PictureRead{depth_why, depth_pic.w, depth_pic.h}));
        return EXIT_DEPTH;
    }
    switch (result) {
    case FINE_OK:
        break;
    case FINE_TEXTURE_NARROW:
    case FINE_TEXTURE_WIDE:
    case FINE_TOO_WIDE:
    case FINE_TOO_TALL:
        return fine_size_refused(result, job, depth_name, map, tex);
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
        depth_file = job.save_depth;
        int probe = plat_open(depth_file.c_str());
        depth_was_new = probe < 0;
        if (probe >= 0) plat_close(probe);
        Refusal r = image_write_png16(depth_file.c_str(), map.width, map.height, z);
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
    } else if (png) {
        old_output.hold(out_name);
        res = png->write(out_name, nullptr);
        old_output.let_go();
    } else if (bmp) {
        old_output.hold(out_name);
        res = bmp->write(out_name);
        old_output.let_go();
    } else {
        res = kind == 2 ? image_write_bmp24(out_name, pic.width, pic.height, pic.rgb.data(), dpi)
                        : image_write_png(out_name, pic.width, pic.height, pic.rgb.data(), dpi);
    }
    phase("written");
    if (res != PICTURE_OK) {
        say(report_write(out_name, res));
        if (depth_was_new) plat_remove(depth_file.c_str());
        return EXIT_DEPTH;
    }
    bool flat = true;
    for (const uint16_t *v = z; v != z + z_count; ++v)
        if (*v) {
            flat = false;
            break;
        }
    for (const std::string &line : report_map_look(depth_name, map_look.colour, map_look.shaped))
        say(line);
    if (flat)
        say(report_format(plat_message(T_FINE_FLAT), depth_name));
    else if (map_look.hi - map_look.lo < NEARLY_FLAT)
        say(report_format(plat_message(T_FINE_NEARLY_FLAT), depth_name, map_look.lo, map_look.hi));
    // How the texture looks matters only beside a busy map.
    const ImageLook tex_look =
        !job.dots && map_look.contrast >= BUSY ? image_look(tex_image) : ImageLook();
    if (!job.dots && map_look.contrast >= BUSY && !tex_look.colour && tex_look.contrast <= SMOOTH)
        say(report_format(plat_message(T_SWAPPED), job.depth, job.background));
    std::string warnings = true_size ? true_warnings(sized) : "";
    const std::optional<std::string> early = told.valid() ? told.get() : std::nullopt;
    warnings += early ? *early : texture_warnings();
    for (; !warnings.empty(); warnings.erase(0, warnings.find('\n') + 1))
        say(warnings.substr(0, warnings.find('\n')));
    phase("warned");
    return EXIT_WRITTEN;
}

} // namespace

ExitCode fine_size_refused(int why, const FineJob &job, const char *depth_name,
                           const FineDepth &map, const FineTexture &tex) {
    switch (why) {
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
    default:
        return EXIT_USAGE;
    }
}

bool fine_size_of(FineJob *job) {
    if (!job->size_of) return true;
    // Neither output may replace it, as neither may replace a DEPTH.
    for (const char *out : {job->output ? job->output : "stereo.png", job->save_depth})
        if (out && output_over_input(out, nullptr, job->size_of)) return false;
    // Read whole, so that a picture cut short is refused like a DEPTH would be.
    Image pic;
    Refusal why = image_read(job->size_of, &pic);
    if (why != PICTURE_OK) {
        say(report_picture(false, job->size_of, PictureRead{why, pic.w, pic.h}));
        return false;
    }
    job->width = pic.w, job->height = pic.h;
    return true;
}

int fine_convert(const FineJob &asked) {
    FineJob job = asked;
    try {
        if (!fine_size_of(&job)) return EXIT_DEPTH;
        return convert(job);
    } catch (const std::bad_alloc &) {
        say(report_write(job.output ? job.output : "stereo.png", PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
}

bool fine_scene_depth(const FineJob &job, SceneMap *map, Mesh *keep) {
    if (!scene_depth(job, map, keep)) return false;
    const SceneShaping plain;
    const SceneShaping &sh = job.shaping;
    if (sh.invert || sh.low != plain.low || sh.high != plain.high || sh.gamma != plain.gamma ||
        sh.smooth != plain.smooth)
        scene_shape(map, sh);
    return true;
}
