/*
 * Works out a stereogram's sizes in millimetres and pixels for given eyes, distance and print, and
 * draws it to those sizes. true_layout comes first and fills the TrueLayout that true_render and
 * true_warnings read. true_render draws the picture several times too wide and averages the
 * columns back, so that separations can fall between whole pixels. The guide strip is drawn apart,
 * at the final resolution, and laid on top.
 */
#include "convert/true_size.h"

#include "convert/report.h"
#include "fine/views.h"
#include "platform/messages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Used both when the far repeat alone fills the print and when less than one pixel is left for the
// map.
const char *const T_NO_ROOM =
    N_("a picture %1$.1f mm wide leaves no room for its map beside the far repeat of %2$.1f mm");
const char *const T_NO_RESOLUTION = N_("true sizes need --dpi or --print-width");
const char *const T_TOO_FAR_APART =
    N_("warning: the far plane repeats every %1$.1f mm, more than the %2$.1f mm between the "
       "eyes: it cannot be fused looking through the picture");
const char *const T_DOUBLE =
    N_("warning: the far plane repeats every %1$.1f mm, less than a third of the %2$.1f mm "
       "between the eyes: they may lock onto every other repeat and see the picture doubled");

constexpr int SPREAD_MAX = 4; // drawn at most this many times as wide

// resized: a depth map scaled to w2 x h2, bilinear.
std::vector<uint16_t> resized(const FineDepth &m, int w2, int h2) {
    std::vector<uint16_t> out(size_t(w2) * size_t(h2));
    for (int y = 0; y < h2; ++y) {
        // Samples are taken at pixel centres and held at the edges. From 2 rows to 4, row 0 falls
        // at -0.25 and is held at 0, and row 1 falls at 0.25.
        const double fy = std::clamp((y + 0.5) * m.height / h2 - 0.5, 0.0, m.height - 1.0);
        const int y0 = int(fy), y1 = std::min(y0 + 1, m.height - 1);
        for (int x = 0; x < w2; ++x) {
            const double fx = std::clamp((x + 0.5) * m.width / w2 - 0.5, 0.0, m.width - 1.0);
            const int x0 = int(fx), x1 = std::min(x0 + 1, m.width - 1);
            auto at = [&](int xx, int yy) {
                // The values become doubles so that a falling slope gives a negative difference
                // and the blend keeps its fractions until the final rounding.
                return double(m.z[size_t(yy) * size_t(m.width) + size_t(xx)]);
            };
            const double a = at(x0, y0) + (fx - x0) * (at(x1, y0) - at(x0, y0));
            const double b = at(x0, y1) + (fx - x0) * (at(x1, y1) - at(x0, y1));
            out[size_t(y) * size_t(w2) + size_t(x)] =
                uint16_t(std::lround(a + (fy - y0) * (b - a)));
        }
    }
    return out;
}

// tiled: a texture scaled to w2 x h2, bilinear, wrapping across, since it
// repeats across the picture.
std::vector<uint8_t> tiled(const FineTexture &t, int w2, int h2) {
    std::vector<uint8_t> out(size_t(w2) * size_t(h2) * 3);
    for (int y = 0; y < h2; ++y) {
        // Rows are held at the top and bottom edges; only columns wrap.
        const double fy = std::clamp((y + 0.5) * t.height / h2 - 0.5, 0.0, t.height - 1.0);
        const int y0 = int(fy), y1 = std::min(y0 + 1, t.height - 1);
        for (int x = 0; x < w2; ++x) {
            double fx = (x + 0.5) * t.width / w2 - 0.5;
            // A sample left of the first centre blends the last column with the first. From 4
            // columns to 8, column 0 falls at -0.25, becomes 3.75, and mixes a quarter of column 3
            // with three quarters of column 0.
            if (fx < 0) fx += t.width;
            const int x0 = int(fx) % t.width, x1 = (x0 + 1) % t.width;
            const double u = fx - std::floor(fx), v = fy - y0;
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int xx, int yy) {
                    return double(
                        t.rgb[(size_t(yy) * size_t(t.width) + size_t(xx)) * 3 + size_t(k)]);
                };
                const double a = at(x0, y0) + u * (at(x1, y0) - at(x0, y0));
                const double b = at(x0, y1) + u * (at(x1, y1) - at(x0, y1));
                out[(size_t(y) * size_t(w2) + size_t(x)) * 3 + size_t(k)] =
                    uint8_t(std::lround(a + v * (b - a)));
            }
        }
    }
    return out;
}

} // namespace

// Returns an empty string when the layout is complete, else the message to show; after a message
// lay may be only partly filled.
std::string true_layout(const TrueSize &s, double mu, int separation, int width, int height,
                        TrueLayout *lay) {
    // Zero or negative values stand for the defaults.
    const double e = s.eye_sep > 0 ? s.eye_sep : TRUE_EYE_SEP;
    const double d = s.distance > 0 ? s.distance : TRUE_DISTANCE;
    lay->eye_sep = e;
    true_separations(e, d, mu, &lay->far_mm, &lay->near_mm);
    lay->map_width = width, lay->map_height = height;
    // A given resolution wins over one derived from the print width; when both are given, the map
    // is resized further down instead.
    if (s.dpi > 0) {
        lay->dpi = s.dpi;
    } else if (s.print_width > 0) {
        // The map's pixels and the far repeat beside them make up the width.
        if (separation > 0) {
            // A map of 1000 pixels with a separation of 100, printed 254 mm wide, gives 110 dpi.
            lay->dpi = 25.4 * (width + separation) / s.print_width;
        } else {
            // Here the far repeat is fixed in millimetres, so only the rest of the width is left
            // for the map; this test also keeps the divisor below positive.
            if (s.print_width <= lay->far_mm)
                return report_format(plat_message(T_NO_ROOM), s.print_width, lay->far_mm);
            lay->dpi = 25.4 * width / (s.print_width - lay->far_mm);
        }
    } else {
        return plat_message(T_NO_RESOLUTION);
    }
    if (separation > 0) { // the user's own, in pixels, and the nearest as the fine mode has it
        lay->far_px = separation;
        // With mu at one third, a far separation of 100 pixels gives a nearest one of 80; with mu
        // at 0 the two are equal.
        lay->near_px = separation * 2 * (1 - mu) / (2 - mu);
        // The millimetres from true_separations are replaced, so that the warnings judge the
        // separation really used.
        lay->far_mm = lay->far_px * 25.4 / lay->dpi, lay->near_mm = lay->near_px * 25.4 / lay->dpi;
    } else {
        lay->far_px = lay->far_mm * lay->dpi / 25.4;
        lay->near_px = lay->near_mm * lay->dpi / 25.4;
    }
    // Print width and resolution together fix the pixels, so the map must change size: 254 mm at
    // 100 dpi is 1000 pixels, and a far repeat of 100 leaves 900 for the map. Its height shrinks
    // or grows in the same ratio. This has to follow the setting of far_px.
    if (s.print_width > 0 && s.dpi > 0) {
        const double w = s.print_width * s.dpi / 25.4 - lay->far_px;
        if (w < 1) return report_format(plat_message(T_NO_ROOM), s.print_width, lay->far_mm);
        lay->map_width = int(std::lround(w));
        lay->map_height = std::max(1, int(std::lround(double(height) * w / width)));
    }
    return "";
}

int true_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                const TrueLayout &lay, uint64_t seed, FinePicture *pic, int threads) {
    const int mw = lay.map_width, mh = lay.map_height;
    // The widening is lowered until both the texture and the whole picture fit the fine mode's
    // limits; at 1 the picture is drawn at its plain width.
    int k = SPREAD_MAX;
    while (k > 1 && (k * lay.far_px > FINE_TEXTURE_MAX || k * (mw + lay.far_px) > FINE_SIZE_MAX))
        --k;
    std::vector<uint16_t> scaled;
    const uint16_t *z = map.z;
    // z points into scaled from here on, so scaled must live until the wide map is filled.
    if (mw != map.width || mh != map.height) scaled = resized(map, mw, mh), z = scaled.data();
    // The map k times as wide, each column repeated.
    std::vector<uint16_t> wide(size_t(mw) * size_t(k) * size_t(mh));
    // With mw 3 and k 2 a wide row has 6 entries: entry 8 is in row 1 at wide column 2, and so
    // takes column 1 of that row.
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = z[(i / size_t(mw * k)) * size_t(mw) + (i % size_t(mw * k)) / size_t(k)];
    // The texture as wide as k far separations; its height scaled alike.
    const int tk = int(std::lround(k * lay.far_px));
    std::vector<uint8_t> dots;
    FineTexture source = tex;
    // A texture without width asks for random dots, made one far repeat wide and as tall as the
    // map. source then points into dots, which must outlive it.
    if (!tex.width) {
        const int t1 = std::max(1, int(std::lround(lay.far_px)));
        dots = fine_dots(seed, t1, mh);
        source = FineTexture{t1, mh, dots.data()};
    }
    // Height follows the final width, without k, since only columns are widened: a 200 x 100
    // texture at a far repeat of 90 becomes 45 rows.
    const int th = std::max(1, int(std::lround(source.height * lay.far_px / source.width)));
    std::vector<uint8_t> texk(size_t(tk) * size_t(th) * 3);
    if (dots.empty()) {
        texk = tiled(source, tk, th);
    } else { // random dots stay sharp: each one widened
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tk; ++x)
                std::copy_n(&dots[(size_t(y) * size_t(source.width) +
                                   size_t(x) * size_t(source.width) / size_t(tk)) *
                                  3],
                            3, &texk[(size_t(y) * size_t(tk) + size_t(x)) * 3]);
    }
    FineOptions wopt = opt;
    // Guides drawn here would be widened and averaged with the picture, so they are left to the
    // strip below.
    wopt.guides = false;
    // The depth is worked out again from the layout's repeats and replaces the one in opt.
    wopt.depth = std::clamp(view_mu(lay.far_px, lay.near_px), FINE_DEPTH_MIN, FINE_DEPTH_MAX);
    FinePicture big;
    int r = fine_render(FineDepth{mw * k, mh, wide.data()}, FineTexture{tk, th, texk.data()}, wopt,
                        &big, threads);
    if (r != FINE_OK) return r;
    // Gives the wide map's memory back before the strip and the final picture are allocated.
    wide = std::vector<uint16_t>();
    // The guide strip at the picture's own resolution, from a map one row tall.
    FinePicture strip;
    int strip_rows = 0;
    if (opt.guides) {
        const int t1 = std::clamp(int(std::lround(lay.far_px)), FINE_TEXTURE_MIN, FINE_TEXTURE_MAX);
        // The widened texture is narrowed to one far repeat in final pixels, within the fine
        // mode's own limits.
        std::vector<uint8_t> tex1 = tiled(FineTexture{tk, th, texk.data()}, t1, th);
        std::vector<uint16_t> row(size_t(mw), 0);
        FineOptions sopt = opt;
        // The strip takes the same depth as the picture, so that its guides match the separations
        // drawn below it.
        sopt.depth = wopt.depth;
        FineLayout sl;
        FineDepth one{mw, 1, row.data()};
        FineTexture t{t1, th, tex1.data()};
        if ((r = fine_layout(one, t, sopt, &sl)) != FINE_OK) return r;
        if ((r = fine_render(one, t, sopt, &strip, threads)) != FINE_OK) return r;
        // Only these top rows are used; the row drawn from the one-row map is left out.
        strip_rows = sl.strip;
    }
    pic->width = big.width / k, pic->height = mh + strip_rows;
    // Starting from white leaves a clean margin where the strip is narrower than the picture; a
    // wider strip is cut.
    pic->rgb.assign(size_t(pic->width) * size_t(pic->height) * 3, 255);
    for (int y = 0; y < strip_rows; ++y)
        std::copy_n(&strip.rgb[size_t(y) * size_t(strip.width) * 3],
                    size_t(std::min(strip.width, pic->width)) * 3,
                    &pic->rgb[size_t(y) * size_t(pic->width) * 3]);
    for (int y = 0; y < mh; ++y) {
        const uint8_t *in = &big.rgb[size_t(y) * size_t(big.width) * 3];
        uint8_t *out = &pic->rgb[size_t(y + strip_rows) * size_t(pic->width) * 3];
        for (int x = 0; x < pic->width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // Averages each run of k columns into one pixel, a channel at a time. Adding k / 2
                // rounds to nearest: a sum of 43 over 4 columns gives 11, and four times 255 stays
                // 255.
                for (int j = 0; j < k; ++j)
                    sum += in[(size_t(x) * size_t(k) + size_t(j)) * 3 + size_t(c)];
                out[size_t(x) * 3 + size_t(c)] = uint8_t((sum + k / 2) / k);
            }
    }
    return FINE_OK;
}

// Gives at most one warning, ending in a newline, as the far repeat cannot be both wider than the
// eyes' distance and under a third of it. For eyes 63 mm apart, repeats from 21 to 63 mm give an
// empty string.
std::string true_warnings(const TrueLayout &lay) {
    std::string out;
    if (lay.far_mm > lay.eye_sep)
        out += report_format(plat_message(T_TOO_FAR_APART), lay.far_mm, lay.eye_sep) + "\n";
    if (lay.far_mm < lay.eye_sep / 3)
        out += report_format(plat_message(T_DOUBLE), lay.far_mm, lay.eye_sep) + "\n";
    return out;
}
