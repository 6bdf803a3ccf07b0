#include "convert/views_convert.h"

#include "convert/fine_convert.h"
#include "convert/names.h"
#include "convert/report.h"
#include "convert/reveal_convert.h"
#include "fine/fine_bands.h"
#include "fine/reveal.h"
#include "fine/views.h"
#include "pictures/gif.h"
#include "pictures/image.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

const char *const T_SWAP_NARROW =
    N_("the far plane of %1$s repeats every %2$d pixels; drawn again, a texture must be 32 to "
       "1024 pixels wide");

constexpr int WIGGLE_DELAY = 12; // hundredths of a second a view

void say(const std::string &line) {
    std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
}

bool read(const char *name, bool background, Image *im) {
    Refusal why = image_read(name, im);
    if (why == PICTURE_OK) return true;
    say(report_picture(background, name, PictureRead{why, im->w, im->h}));
    return false;
}

// Scene: what the views are made from: depth, the surface's colours, and the
// separations of the stereogram that would show it.
struct Scene {
    int w = 0, h = 0;
    std::vector<uint16_t> z;
    std::vector<uint8_t> rgb;
    double far = 0, mu = 0;
};

// scene_of_files: the depth map with the texture tiled over it, or with
// random dots as wide as the map; 0 or the exit status.
int scene_of_files(const ViewJob &job, Scene *s) {
    Image tex, map;
    if (!job.dots && !read(job.background, true, &tex)) return EXIT_BACKGROUND;
    if (!read(job.depth, false, &map)) return EXIT_DEPTH;
    s->w = map.w, s->h = map.h, s->mu = job.depth_factor;
    s->z = image_depth(map);
    map = Image();
    if (job.dots) {
        s->rgb = fine_dots(job.seed, s->w, s->h);
        s->far = job.separation ? job.separation : fine_dots_width(s->w);
        return 0;
    }
    std::vector<uint8_t> t = image_rgb(tex);
    s->far = tex.w;
    s->rgb.resize(size_t(s->w) * size_t(s->h) * 3);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            std::copy_n(&t[(size_t(y % tex.h) * size_t(tex.w) + size_t(x % tex.w)) * 3], 3,
                        &s->rgb[(size_t(y) * size_t(s->w) + size_t(x)) * 3]);
    return 0;
}

// scene_of_stereogram: the revealed depth; a point of the surface takes the
// colour of the pixel that shows it to the left eye, half its separation to
// the left, and a point that matched nothing its own.
int scene_of_stereogram(const ViewJob &job, Scene *s) {
    std::vector<uint8_t> rgb;
    RevealResult r;
    if (int code = reveal_file(job.stereogram, job.cross_eyed, &rgb, &r)) return code;
    s->w = r.width, s->h = r.height, s->z = r.depth;
    s->far = std::max(r.far, r.near), s->mu = view_mu(r.far, r.near);
    s->rgb.resize(rgb.size());
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const size_t i = size_t(y) * size_t(s->w) + size_t(x);
            const float sep = r.separation[i];
            int from = x;
            if (!std::isnan(sep)) from = std::clamp(int(std::lround(x - sep / 2)), 0, s->w - 1);
            std::copy_n(&rgb[(size_t(y) * size_t(s->w) + size_t(from)) * 3], 3, &s->rgb[i * 3]);
        }
    return 0;
}

Refusal write_picture(const char *name, int w, int h, const uint8_t *rgb) {
    std::string n = name;
    return fine_output_kind(name) == 2 ? image_write_bmp24(n.c_str(), w, h, rgb)
                                       : image_write_png(n.c_str(), w, h, rgb);
}

Refusal write_wiggle(const char *name, const ViewPair &v) {
    // One palette for both views: the two frames stacked, reduced together.
    std::vector<uint8_t> both(v.left);
    both.insert(both.end(), v.right.begin(), v.right.end());
    std::vector<uint8_t> index;
    uint8_t pal[256][3];
    int ncolours = 0;
    Refusal r = image_quantize(both.data(), v.width, 2 * v.height, &index, pal, &ncolours);
    if (r != PICTURE_OK) return r;
    const uint8_t *left = index.data(), *right = left + size_t(v.width) * size_t(v.height);
    return image_write_gif(name, v.width, v.height, {left, right}, pal,
                           ncolours, WIGGLE_DELAY);
}

// swap: the stereogram revealed, then drawn again by the fine renderer for
// the other way of viewing, with its own texture: one repeat of it where it
// shows the far plane, and the map cut by the margins the drawing adds back,
// so that the picture keeps its size.
int swap(const ViewJob &job, const char *out) {
    std::vector<uint8_t> rgb;
    RevealResult r;
    if (int code = reveal_file(job.stereogram, job.cross_eyed, &rgb, &r)) return code;
    const int w = r.width, h = r.height, t = int(std::lround(r.far));
    if (t < FINE_TEXTURE_MIN || t > FINE_TEXTURE_MAX || t >= w) {
        say(report_format(plat_message(T_SWAP_NARROW), job.stereogram, t));
        return EXIT_BG_NARROW;
    }
    // The strip of t columns that is farthest over all its rows.
    std::vector<double> col(size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) col[size_t(x)] += r.depth[size_t(y) * size_t(w) + size_t(x)];
    double sum = 0, best = 0;
    int x0 = 0;
    for (int x = 0; x < w; ++x) {
        sum += col[size_t(x)];
        if (x >= t) sum -= col[size_t(x - t)];
        if (x >= t - 1 && (x == t - 1 || sum < best)) best = sum, x0 = x - t + 1;
    }
    std::vector<uint8_t> tex(size_t(t) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(&rgb[(size_t(y) * size_t(w) + size_t(x0)) * 3], size_t(t) * 3,
                    &tex[size_t(y) * size_t(t) * 3]);
    const int mw = w - t, left = t / 2;
    std::vector<uint16_t> z(size_t(mw) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(&r.depth[size_t(y) * size_t(w) + size_t(left)], size_t(mw),
                    &z[size_t(y) * size_t(mw)]);
    FineOptions opt;
    opt.depth = std::clamp(view_mu(r.far, r.near), FINE_DEPTH_MIN, FINE_DEPTH_MAX);
    opt.cross_eyed = !job.cross_eyed;
    FinePicture pic;
    int res = fine_render(FineDepth{mw, h, z.data()}, FineTexture{t, h, tex.data()}, opt, &pic,
                          plat_cpus());
    if (res != FINE_OK) {
        say(report_write(out, PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
    Refusal wr = write_picture(out, pic.width, pic.height, pic.rgb.data());
    if (wr != PICTURE_OK) {
        say(report_write(out, wr));
        return EXIT_DEPTH;
    }
    return EXIT_WRITTEN;
}

int run(const ViewJob &job) {
    const char *out = job.output ? job.output : view_default_name(job.kind);
    if (job.kind == VIEW_SWAP) return swap(job, out);
    Scene s;
    if (int code = job.stereogram ? scene_of_stereogram(job, &s) : scene_of_files(job, &s))
        return code;
    ViewPair v = view_pair(ViewScene{s.w, s.h, s.z.data(), s.rgb.data()}, s.far, s.mu);
    s = Scene();
    Refusal r;
    if (job.kind == VIEW_ANAGLYPH) {
        r = write_picture(out, v.width, v.height, view_anaglyph(v).data());
    } else if (job.kind == VIEW_PAIR) {
        r = write_picture(out, 2 * v.width, v.height, view_side_by_side(v, job.cross_eyed).data());
    } else {
        r = write_wiggle(out, v);
    }
    if (r != PICTURE_OK) {
        say(report_write(out, r));
        return EXIT_DEPTH;
    }
    return EXIT_WRITTEN;
}

} // namespace

const char *view_default_name(int kind) {
    switch (kind) {
    case VIEW_ANAGLYPH:
        return "anaglyph.png";
    case VIEW_PAIR:
        return "pair.png";
    case VIEW_WIGGLE:
        return "wiggle.gif";
    default:
        return "swapped.png";
    }
}

int views_convert(const ViewJob &job) {
    try {
        return run(job);
    } catch (const std::bad_alloc &) {
        say(report_write(job.output ? job.output : view_default_name(job.kind), PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
}
