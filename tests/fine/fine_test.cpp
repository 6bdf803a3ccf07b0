// The fine renderer on pictures made in memory: what a viewer's eyes need
// from it, checked on the pixels, and with a small decoder of separations.
#include "fine/fine.h"
#include "fine/fine_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// Map: a depth map from a function of (x, y), 0 far to 1 near.
struct Map {
    int w, h;
    std::vector<uint16_t> z;
    Map(int w_, int h_, const std::function<double(int, int)> &f) : w(w_), h(h_) {
        z.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                z[size_t(y) * size_t(w) + size_t(x)] = uint16_t(std::lround(f(x, y) * FINE_NEAR));
    }
    FineDepth depth() const { return {w, h, z.data()}; }
    double at(int x, int y) const {
        return z[size_t(y) * size_t(w) + size_t(x)] / double(FINE_NEAR);
    }
};

// Texture: random colours, every pixel its own.
struct Texture {
    int w, h;
    std::vector<uint8_t> rgb;
    Texture(int w_, int h_, unsigned seed) : w(w_), h(h_), rgb(size_t(w_) * size_t(h_) * 3) {
        std::mt19937 g(seed);
        for (auto &v : rgb) v = uint8_t(g());
    }
    FineTexture texture() const { return {w, h, rgb.data()}; }
    const uint8_t *px(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

FinePicture render(const Map &m, const Texture &t, FineOptions opt) {
    FinePicture pic;
    EXPECT_EQ(fine_render(m.depth(), t.texture(), opt, &pic, 3), FINE_OK);
    return pic;
}

const uint8_t *px(const FinePicture &p, int x, int y) {
    return &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
}

bool same_colour(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// separation_at: the separation found at output pixel (x, y): the whole s in
// lo..hi whose points x - s/2 and x + s/2 differ least over a window of
// +-3 pixels and +-2 rows, refined with a parabola through its neighbours.
double separation_at(const FinePicture &p, int x, int y, int lo, int hi) {
    auto cost = [&](int s) {
        double c = 0;
        for (int yy = std::max(0, y - 2); yy <= std::min(p.height - 1, y + 2); ++yy)
            for (int dx = -3; dx <= 3; ++dx) {
                int a = x + dx - s / 2, b = a + s;
                if (a < 0 || b >= p.width) return 1e30;
                for (int k = 0; k < 3; ++k) c += std::abs(px(p, a, yy)[k] - px(p, b, yy)[k]);
            }
        return c;
    };
    int best = lo;
    double bc = 1e30;
    for (int s = lo; s <= hi; ++s)
        if (double c = cost(s); c < bc) bc = c, best = s;
    double cl = cost(best - 1), cr = cost(best + 1), den = cl - 2 * bc + cr;
    double off = den > 0 && cl < 1e29 && cr < 1e29 ? (cl - cr) / (2 * den) : 0;
    // Odd separations are centred half a pixel to the right.
    return best + std::clamp(off, -0.5, 0.5);
}

// hidden: whether one eye cannot see map point (x, y): the surface rises
// above a ray from it towards either eye (a textbook test, pixel by pixel).
bool hidden(const Map &m, int x, int y, int t, double mu) {
    double z = m.at(x, y);
    for (int k = 1;; ++k) {
        double zt = z + k * (2 - mu * z) / (mu * t);
        if (zt > 1) return false;
        if ((x - k >= 0 && m.at(x - k, y) >= zt) || (x + k < m.w && m.at(x + k, y) >= zt))
            return true;
    }
}

} // namespace

// Without depth, whatever the sizes, the texture repeats at its own width and
// shows column (m + W/2) mod T in output column m, as the classic synthesis
// does; a texture shorter than the map is repeated downwards.
TEST(FineRenderer, FlatMapTilesAtTheTextureWidth) {
    struct {
        int map_w, map_h, tex_w, tex_h;
    } cases[] = {{200, 20, 32, 20}, {300, 25, 128, 7}, {257, 9, 101, 9}, {40, 5, 1024, 3}};
    for (auto c : cases) {
        Map m(c.map_w, c.map_h, [](int, int) { return 0.0; });
        Texture t(c.tex_w, c.tex_h, 3);
        FineOptions opt;
        opt.oversample = 1;
        FinePicture p = render(m, t, opt);
        ASSERT_EQ(p.width, c.map_w + c.tex_w);
        ASSERT_EQ(p.height, c.map_h);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                ASSERT_TRUE(
                    same_colour(px(p, x, y), t.px((x + p.width / 2) % c.tex_w, y % c.tex_h)))
                    << c.map_w << " " << c.tex_w << " at " << x << "," << y;
    }
}

// A flat plane whose separation is an odd number of sub-samples repeats at
// that period: the sub-sample row repeats every S sub-samples, so the pixels
// repeat every S pixels (n periods of S / n pixels each). The 16-bit depth
// nearest to it misses S by a ten-thousandth or so, which may move a colour
// by one level.
TEST(FineRenderer, OddSeparationsKeepTheirPeriod) {
    struct {
        int oversample, tex_w, period; // period in sub-samples, odd
    } cases[] = {{1, 100, 87}, {1, 64, 45}, {2, 90, 141}, {4, 128, 405}, {8, 64, 421}};
    for (auto c : cases) {
        const double mu = 0.5;
        // The depth whose separation is the period, in sub-samples: from
        // r = 2(1 - mu z) / (2 - mu z), z = (2 - 2r) / (mu (2 - r)).
        const double r = double(c.period) / (c.oversample * c.tex_w);
        const long near = std::lround((2 - 2 * r) / (mu * (2 - r)) * FINE_NEAR);
        double z = 0, miss = 1e9;
        for (long v = near - 3; v <= near + 3; ++v) {
            double d = std::fabs(
                fine_separation(double(v) / FINE_NEAR, c.tex_w, mu) * c.oversample - c.period);
            if (d < miss) miss = d, z = double(v) / FINE_NEAR;
        }
        ASSERT_LT(miss, 0.002);
        const int w = 3 * c.period + 2 * c.tex_w;
        Map m(w, 6, [z](int, int) { return z; });
        Texture t(c.tex_w, 6, 10);
        FineOptions opt;
        opt.oversample = c.oversample;
        opt.depth = mu;
        FinePicture p = render(m, t, opt);
        // Away from the map's borders, where the far plane meets it.
        const int from = c.tex_w / 2 + c.tex_w, to = c.tex_w / 2 + w - c.tex_w - c.period;
        ASSERT_LT(from, to);
        for (int y = 0; y < p.height; ++y)
            for (int x = from; x < to; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(px(p, x, y)[k] - px(p, x + c.period, y)[k]), 1)
                        << "oversample " << c.oversample << ", period " << c.period << " at " << x
                        << "," << y;
    }
}

// Every point both eyes can see shows the same colour to both: at x - s/2
// and x + s/2 for its separation s, read between pixels. Over a hemisphere,
// a box and a ramp, both ways of viewing, on a smooth texture, so that
// reading between pixels is faithful (to 2 levels a side), with sub-pixel
// links.
TEST(FineRenderer, BothPointsOfEveryVisibleLinkMatch) {
    const int T = 90;
    const double mu = 0.4;
    Map m(300, 12, [](int x, int y) {
        double r = std::hypot(x - 80.0, (y - 6) * 8.0);
        double v = r < 50 ? std::sqrt(1 - r * r / 2500) : 0;
        if (x > 150 && x < 200) v = 0.6;
        if (x >= 220) v = (x - 220) / 80.0;
        return v;
    });
    Texture t(T, 12, 4);
    // Waves of 18, 15 and 30 texels, which tile the texture.
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < T; ++x)
            for (int k = 0; k < 3; ++k) {
                const int period = k == 0 ? 18 : k == 1 ? 15 : 30;
                t.rgb[(size_t(y) * T + size_t(x)) * 3 + size_t(k)] =
                    uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * x / period + y + k)));
            }
    auto between = [](const FinePicture &p, double q, int y, int k) {
        const int a = int(std::floor(q));
        const double f = q - a;
        return px(p, a, y)[k] * (1 - f) + px(p, a + 1, y)[k] * f;
    };
    for (int n : {2, 4})
        for (bool cross : {false, true}) {
            FineOptions opt;
            opt.oversample = n;
            opt.depth = mu;
            opt.cross_eyed = cross;
            FinePicture p = render(m, t, opt);
            int links = 0, differ = 0;
            for (int y = 0; y < m.h; ++y)
                for (int j = 1; j + 1 < m.w; ++j) {
                    if (hidden(m, j, y, T, mu)) continue;
                    // Points beside a step are read across it.
                    if (std::fabs(m.at(j + 1, y) - m.at(j, y)) > 0.05 ||
                        std::fabs(m.at(j - 1, y) - m.at(j, y)) > 0.05)
                        continue;
                    double z = cross ? 1 - m.at(j, y) : m.at(j, y);
                    double s = T * 2 * (1 - mu * z) / (2 - mu * z);
                    double x = j + T / 2;
                    bool same = true;
                    for (int k = 0; k < 3; ++k)
                        same = same && std::fabs(between(p, x - s / 2, y, k) -
                                                 between(p, x + s / 2, y, k)) <= 5;
                    ++links, differ += !same;
                }
            EXPECT_GT(links, m.w * m.h / 2);
            // The texture runs on along a chain of links and breaks only
            // where two surfaces share one (a near part passes through the
            // images of another): points whose images straddle a break are
            // read across it.
            EXPECT_LE(differ, links / 20) << (cross ? "cross-eyed, " : "") << "oversample " << n;
        }
}

// grey_sine: a grey texture of one wave across, the same down.
Texture grey_sine(int w, int h, int period) {
    Texture t(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                t.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(k)] =
                    uint8_t(std::lround(127.5 + 127 * std::sin(2 * M_PI * x / period)));
    return t;
}

// A smooth texture over a ramp shows as a squeezed copy of itself, nowhere
// hatched: no second difference across exceeds what the texture, squeezed by
// any ratio from 1 to far over near separation, can have (plus 2 levels of
// rounding).
TEST(FineRenderer, ASmoothTextureOverARampStaysSmooth) {
    const int T = 128, period = 16;
    const double mu = 0.4941;
    Map m(600, 8, [](int x, int) { return x / 599.0; });
    Texture t = grey_sine(T, 8, period);
    const double most = T / fine_separation(1, T, mu);
    // A wave of amplitude A sampled every r texels: |d2| up to 2A(1 - cos(2 pi r / period)).
    const double bound = 2 * 127 * (1 - std::cos(2 * M_PI * most / period)) + 2;
    // (With --oversample 1 links copy whole pixels, exact for random dots.)
    for (int n : {2, 4}) {
        FineOptions opt;
        opt.oversample = n;
        opt.depth = mu;
        FinePicture p = render(m, t, opt);
        int rough = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = T / 2 + 1; x < T / 2 + m.w - 1; ++x) {
                const int d2 = px(p, x - 1, y)[0] - 2 * px(p, x, y)[0] + px(p, x + 1, y)[0];
                rough += std::abs(d2) > bound;
            }
        EXPECT_EQ(rough, 0) << "oversample " << n;
    }
}

// Beside a near box, where only one eye sees the far plane, the far plane's
// texture runs on over the points the other eye cannot see, as smooth as a
// squeezed copy of the texture (see above), out to the far plane that both
// eyes see.
TEST(FineRenderer, OneEyePixelsContinueTheFarTexture) {
    const int T = 100, period = 20;
    Map m(500, 8, [](int x, int) { return x >= 200 && x < 300 ? 1.0 : 0.0; });
    Texture t = grey_sine(T, 8, period);
    for (int n : {1, 4}) {
        FineOptions opt;
        opt.oversample = n;
        FinePicture p = render(m, t, opt);
        const double most = T / fine_separation(1, T, opt.depth);
        const double bound = 2 * 127 * (1 - std::cos(2 * M_PI * most / period)) + 2;
        // The far points beside the box that one eye cannot see, and where
        // the other eye sees them: half a far separation out from them.
        int right = 0, left = 0;
        while (hidden(m, 300 + right, 4, T, opt.depth)) ++right;
        while (hidden(m, 199 - left, 4, T, opt.depth)) ++left;
        ASSERT_GT(right, 3);
        ASSERT_EQ(left, right);
        auto d2 = [&](int x, int y) {
            return std::abs(px(p, x - 1, y)[0] - 2 * px(p, x, y)[0] + px(p, x + 1, y)[0]);
        };
        for (int y = 0; y < p.height; ++y)
            for (int d = 1; d < right + 3; ++d) {
                const int r = 300 + T / 2 + T / 2 + d, l = 199 + T / 2 - T / 2 - d;
                EXPECT_LE(d2(r, y), bound) << "oversample " << n << ", at " << r;
                EXPECT_LE(d2(l, y), bound) << "oversample " << n << ", at " << l;
            }
    }
}

// A near box over the far plane: beside it the background decodes as the far
// plane everywhere outside the strip that one eye cannot see, with no false
// copy of the box (an echo) to either side. Boxes as tall as the depth range,
// and lower ones whose edges rays only graze.
TEST(FineRenderer, NearBoxLeavesNoEcho) {
    const int T = 100;
    for (double height : {1.0, 0.3, 0.1}) {
        Map m(500, 24, [height](int x, int) { return x >= 200 && x < 300 ? height : 0.0; });
        Texture t(T, 24, 5);
        FineOptions opt; // oversample 4
        FinePicture p = render(m, t, opt);
        const int near = int(std::floor(fine_separation(1, T, opt.depth)));
        for (int y = 4; y < 20; y += 3)
            for (int j = 4; j < m.w - 4; ++j) {
                // Leave out the box, the hidden strip beside it and the window.
                if (j >= 200 - 40 && j < 300 + 40) continue;
                double s = separation_at(p, j + T / 2, y, near - 4, T + 4);
                EXPECT_NEAR(s, T, 0.5) << "box " << height << ", background at " << j << "," << y;
            }
        // The box itself stands out at its own separation.
        EXPECT_NEAR(separation_at(p, 250 + T / 2, 12, near - 4, T + 4),
                    fine_separation(height, T, opt.depth), 0.5)
            << "box " << height;
    }
}

// The far points beside a near box that one eye cannot see decode as the far
// plane, the surface they lie on: their texture runs on as if nothing hid
// them, rather than something that decodes as noise or as the box. Both
// sides, boxes of several heights, the oversample factors at either end.
TEST(FineRenderer, HiddenStripBesideABoxDecodesAsTheFarPlane) {
    const int T = 100;
    for (double height : {1.0, 0.6})
        for (int n : {1, 4}) {
            Map m(500, 24, [height](int x, int) { return x >= 200 && x < 300 ? height : 0.0; });
            Texture t(T, 24, 9);
            FineOptions opt;
            opt.oversample = n;
            FinePicture p = render(m, t, opt);
            int strip = 0;
            while (hidden(m, 300 + strip, 12, T, opt.depth)) ++strip;
            ASSERT_GT(strip, 8) << "box " << height;
            const int near = int(std::floor(fine_separation(1, T, opt.depth)));
            // Inside the strip, out of reach of the decoder's window across
            // the box's edge.
            for (int y = 4; y < 20; y += 5)
                for (int d = 3; d < strip - 1; ++d)
                    for (int j : {300 + d, 199 - d}) {
                        double s = separation_at(p, j + T / 2, y, near - 4, T + 4);
                        EXPECT_NEAR(s, T, 0.5)
                            << "box " << height << ", x" << n << ", hidden point " << j << "," << y;
                    }
        }
}

// Thin near ridges close together hide the far plane between them from one
// eye or the other nearly everywhere. Where a view passes a ridge's side,
// the texture goes on from the far plane, not from the ridge, so that the
// plane between the ridges decodes as itself rather than as one wide near
// surface. The ridges themselves are too thin for the decoder's window.
TEST(FineRenderer, FarPlaneBetweenThinRidgesStaysFar) {
    const int T = 100;
    Map m(500, 24, [](int x, int) { return x >= 150 && x < 350 && x % 30 < 3 ? 1.0 : 0.0; });
    Texture t(T, 24, 11);
    for (int n : {1, 4}) {
        FineOptions opt;
        opt.oversample = n;
        FinePicture p = render(m, t, opt);
        const int near = int(std::floor(fine_separation(1, T, opt.depth)));
        int far = 0, all = 0;
        for (int y = 4; y < 20; y += 5)
            for (int j = 160; j < 340; ++j) {
                if (j % 30 < 8 || j % 30 > 25) continue; // the ridges and the window about them
                ++all;
                far += std::fabs(separation_at(p, j + T / 2, y, near - 4, T + 4) - T) < 1;
            }
        EXPECT_GE(far, all * 9 / 10) << "x" << n;
    }
}

// Cross-eyed, a point at depth z shows at the separation that depth 1 - z
// has for the usual viewing: read the usual way, the depth comes out inverted.
TEST(FineRenderer, CrossEyedInvertsTheDecodedDepth) {
    const int T = 120;
    Map m(480, 20, [](int x, int) { return x < 160 ? 0.25 : x < 320 ? 0.5 : 0.875; });
    Texture t(T, 20, 6);
    FineOptions wall, cross;
    cross.cross_eyed = true;
    FinePicture pw = render(m, t, wall), pc = render(m, t, cross);
    const int lo = int(fine_separation(1, T, wall.depth)) - 3;
    for (double z : {0.25, 0.5, 0.875}) {
        int j = z == 0.25 ? 80 : z == 0.5 ? 240 : 400;
        double sw = separation_at(pw, j + T / 2, 10, lo, T + 3);
        double sc = separation_at(pc, j + T / 2, 10, lo, T + 3);
        EXPECT_NEAR(sw, fine_separation(z, T, wall.depth), 0.3) << z;
        EXPECT_NEAR(sc, fine_separation(1 - z, T, wall.depth), 0.3) << z;
    }
}

// Sub-pixel steps: on an 8-bit ramp every level stands at its own
// separation, a sixth of a pixel from the next, instead of 43 terraces of
// whole pixels.
TEST(FineRenderer, ARampShowsEveryLevel) {
    const int T = 128;
    const double mu = 0.4941; // 86 to 128 pixels
    // Each level two pixels wide: from level 40 to 167.
    Map m(256, 24, [](int x, int) { return (40 + x / 2) / 255.0; });
    Texture t(T, 24, 7);
    FineOptions opt;
    opt.depth = mu;
    FinePicture p = render(m, t, opt);
    double last = 1e9;
    for (int level = 45; level < 160; ++level) {
        double sum = 0;
        int n = 0;
        for (int y = 3; y < 21; ++y)
            for (int j = 2 * (level - 40); j < 2 * (level - 40) + 2; ++j)
                sum += separation_at(p, j + T / 2, y, 80, 132), ++n;
        double s = sum / n;
        EXPECT_NEAR(s, fine_separation(level / 255.0, T, mu), 0.25) << "level " << level;
        EXPECT_LT(s, last) << "level " << level;
        last = s;
    }
}

// With one sub-sample a pixel over random dots, a link copies a whole pixel,
// and separations rounded alike would fall into terraces a pixel apart; a
// ramp still shows its levels as the mixture of whole separations about
// them. (The ramp rises from the far plane, so that no step lies near.)
TEST(FineRenderer, WholePixelLinksStillShowARampsLevels) {
    const int T = 128;
    const double mu = 0.4941;
    // Each level three pixels wide, from 0.
    Map m(512, 24, [](int x, int) { return (x / 3) / 255.0; });
    Texture t(T, 24, 7);
    FineOptions opt;
    opt.depth = mu;
    opt.oversample = 1;
    FinePicture p = render(m, t, opt);
    double worst = 0, total = 0;
    int levels = 0;
    for (int level = 30; level < 120; ++level, ++levels) {
        double sum = 0;
        int n = 0;
        for (int y = 3; y < 21; ++y)
            for (int j = 3 * level; j < 3 * level + 3; ++j)
                sum += separation_at(p, j + T / 2, y, 80, 132), ++n;
        const double e = std::fabs(sum / n - fine_separation(level / 255.0, T, mu));
        worst = std::max(worst, e);
        total += e;
    }
    // Terraces are off by 0.2 on the mean; the window straddling levels
    // keeps even a true mixture 0.35 off at the worst.
    EXPECT_LT(worst, 0.4);
    EXPECT_LT(total / levels, 0.14);
}

// Only over dots are whole links dithered: over a smooth texture, even one
// that repeats within itself, a map's equal rows give equal picture rows.
TEST(FineRenderer, WholeLinksAreDitheredOverDotsAlone) {
    const int T = 128;
    Map m(256, 4, [](int x, int) { return x / 255.0; });
    struct Case {
        const char *name;
        std::function<uint8_t(int x, int channel)> texel;
        bool dithered;
    };
    std::mt19937 g(3);
    std::vector<uint8_t> dots(T * 3);
    for (auto &v : dots) v = uint8_t(g());
    const Case cases[] = {
        {"dots", [&](int x, int k) { return dots[size_t(x * 3 + k)]; }, true},
        {"sine of period 16",
         [](int x, int) { return uint8_t(128 + 100 * std::sin(x * 2 * M_PI / 16)); }, false},
        {"colour ramps", [](int x, int k) { return uint8_t((x * (k + 1)) % 256); }, false},
    };
    for (const Case &c : cases) {
        Texture t(T, 4, 0);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < T; ++x)
                for (int k = 0; k < 3; ++k)
                    t.rgb[(size_t(y) * T + size_t(x)) * 3 + size_t(k)] = c.texel(x, k);
        FineOptions opt;
        opt.oversample = 1;
        FinePicture p = render(m, t, opt);
        const size_t row = size_t(p.width) * 3;
        const bool equal =
            std::equal(p.rgb.begin(), p.rgb.begin() + long(row), p.rgb.begin() + long(row));
        EXPECT_EQ(equal, !c.dithered) << c.name;
    }
}

// The guides: a white strip above the picture with two black dots centred on
// it, one far separation apart about the middle (the texture's width, or
// cross-eyed the separation of the far plane); the picture under it is the
// one drawn without guides.
TEST(FineRenderer, GuidesStandOneSeparationApartAboveThePicture) {
    for (int T : {64, 150, 1000})
        for (bool cross : {false, true}) {
            Map m(T + 300, 30, [](int x, int) { return x % 50 < 25 ? 0.3 : 0.0; });
            Texture t(T, 30, 8);
            FineOptions plain, guided;
            plain.cross_eyed = guided.cross_eyed = cross;
            guided.guides = true;
            const double far = cross ? T * 2 * (1 - plain.depth) / (2 - plain.depth) : T;
            FinePicture a = render(m, t, plain), b = render(m, t, guided);
            FineLayout lay;
            ASSERT_EQ(fine_layout(m.depth(), t.texture(), guided, &lay), FINE_OK);
            ASSERT_GT(lay.strip, 0);
            ASSERT_EQ(b.width, a.width);
            ASSERT_EQ(b.height, a.height + lay.strip);
            EXPECT_TRUE(std::equal(a.rgb.begin(), a.rgb.end(),
                                   b.rgb.begin() + long(lay.strip) * b.width * 3));
            // Black pixels: their centres, and every other pixel white.
            double sx[2] = {0, 0}, sy[2] = {0, 0};
            int count[2] = {0, 0};
            for (int y = 0; y < lay.strip; ++y)
                for (int x = 0; x < b.width; ++x) {
                    const uint8_t *c = px(b, x, y);
                    if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
                        int side = x < b.width / 2 ? 0 : 1;
                        sx[side] += x + 0.5, sy[side] += y + 0.5, ++count[side];
                    } else {
                        ASSERT_TRUE(c[0] == 255 && c[1] == 255 && c[2] == 255) << x << "," << y;
                    }
                }
            ASSERT_GT(count[0], 8);
            if (!cross) {
                EXPECT_EQ(count[0], count[1]);
            }
            double left = sx[0] / count[0], right = sx[1] / count[1];
            EXPECT_NEAR(right - left, far, cross ? 0.2 : 0.01) << T << (cross ? " cross-eyed" : "");
            EXPECT_NEAR((left + right) / 2, b.width / 2.0, 0.01) << T;
            EXPECT_NEAR(sy[0] / count[0], lay.strip / 2.0, 0.01);
            EXPECT_NEAR(sy[1] / count[1], lay.strip / 2.0, 0.01);
        }
}

// Rows are independent: any split among threads, and fine_rows called by
// hand, give the same picture.
TEST(FineRenderer, ThreadsDoNotChangeThePicture) {
    Map m(333, 41, [](int x, int y) { return std::fmod(x * 0.013 + y * 0.07, 1.0); });
    Texture t(77, 13, 9);
    FineOptions opt;
    opt.guides = true;
    FinePicture one;
    ASSERT_EQ(fine_render(m.depth(), t.texture(), opt, &one, 1), FINE_OK);
    for (int threads : {2, 7, 64}) {
        FinePicture many;
        ASSERT_EQ(fine_render(m.depth(), t.texture(), opt, &many, threads), FINE_OK);
        EXPECT_EQ(many.rgb, one.rgb) << threads;
    }
    FineLayout lay;
    ASSERT_EQ(fine_layout(m.depth(), t.texture(), opt, &lay), FINE_OK);
    std::vector<uint8_t> out(size_t(lay.width) * size_t(lay.height) * 3);
    FineScratch scratch;
    for (int y = lay.height; y > 0; y -= 5)
        fine_rows(m.depth(), t.texture(), opt, lay, std::max(0, y - 5), y, out.data(), &scratch);
    EXPECT_EQ(out, one.rgb);
}

TEST(FineRenderer, LayoutRefusals) {
    std::vector<uint16_t> z(20000, 0);
    std::vector<uint8_t> rgb(1025 * 3, 0);
    struct {
        int map_w, map_h, tex_w;
        double depth;
        int oversample;
        bool guides;
        int want;
    } cases[] = {
        {100, 10, 32, 0.33, 4, false, FINE_OK},
        {100, 10, 31, 0.33, 4, false, FINE_TEXTURE_NARROW},
        {100, 10, 1024, 0.33, 4, false, FINE_OK},
        {100, 10, 1025, 0.33, 4, false, FINE_TEXTURE_WIDE},
        {16384 - 128, 1, 128, 0.33, 4, false, FINE_OK},
        {16384 - 127, 1, 128, 0.33, 4, false, FINE_TOO_WIDE},
        {1, 16384, 128, 0.33, 4, false, FINE_OK},
        {1, 16384, 128, 0.33, 4, true, FINE_TOO_TALL},
        {100, 10, 64, 0.05, 1, false, FINE_OK},
        {100, 10, 64, 0.75, 8, false, FINE_OK},
        {100, 10, 64, 0.049, 4, false, FINE_BAD_DEPTH},
        {100, 10, 64, 0.751, 4, false, FINE_BAD_DEPTH},
        {100, 10, 64, NAN, 4, false, FINE_BAD_DEPTH},
        {100, 10, 64, 0.33, 0, false, FINE_BAD_OVERSAMPLE},
        {100, 10, 64, 0.33, 9, false, FINE_BAD_OVERSAMPLE},
        {0, 10, 64, 0.33, 4, false, FINE_EMPTY},
    };
    for (auto c : cases) {
        FineDepth m{c.map_w, c.map_h, z.data()};
        FineTexture t{c.tex_w, 1, rgb.data()};
        FineOptions opt;
        opt.depth = c.depth;
        opt.oversample = c.oversample;
        opt.guides = c.guides;
        FineLayout lay;
        EXPECT_EQ(fine_layout(m, t, opt, &lay), c.want)
            << c.map_w << "x" << c.map_h << " texture " << c.tex_w << " depth " << c.depth
            << " oversample " << c.oversample;
    }
}

// Random dots: the same seed, the same texture; another seed, another.
TEST(FineRenderer, DotsFollowTheirSeed) {
    EXPECT_EQ(fine_dots(7, 50, 20), fine_dots(7, 50, 20));
    EXPECT_NE(fine_dots(7, 50, 20), fine_dots(8, 50, 20));
    // An eighth of the output width: t = (w + t) / 8.
    for (int w : {224, 700, 7000}) {
        int t = fine_dots_width(w);
        EXPECT_LE(std::abs(8 * t - (w + t)), 4) << w;
    }
    EXPECT_EQ(fine_dots_width(10), FINE_TEXTURE_MIN);
    EXPECT_EQ(fine_dots_width(16000), FINE_TEXTURE_MAX);
}

// The pictures of a table of small jobs, each known by a hash of its pixels:
// work on the renderer's speed must leave every pixel as it was. Maps with
// steps, slopes, noise, thin ridges and runs of equal rows; random and
// smooth textures, and a wide one, whose links reach across many
// sub-samples; every oversample factor, cross-eyed, guides, both ends of
// the depth factor. A new hash is right only after a change of the picture
// that was meant.
TEST(FineRenderer, PicturesStayAsTheyWere) {
    const Map maps[] = {
        Map(96, 40,
            [](int x, int y) {
                double dx = (x - 48) / 40.0, dy = (y - 20) / 18.0, d = 1 - dx * dx - dy * dy;
                return d > 0 ? std::sqrt(d) : 0.0;
            }),
        Map(96, 40,
            [](int x, int y) {
                return (x > 20 && x < 76 && y > 5 && y < 35 ? 0.4 : 0.0) +
                       (x > 36 && x < 60 && y > 12 && y < 28 ? 0.5 : 0.0);
            }),
        Map(96, 40, [](int x, int) { return x % 11 < 3 ? 0.9 : 0.1; }),
        Map(96, 40, [](int x, int y) { return (x * 7 + (y / 3) * 13) % 97 / 96.0; }),
        Map(96, 40, [](int x, int y) { return y / 4 % 2 ? x / 95.0 : 1 - x / 95.0; }),
    };
    Texture random(40, 30, 5);
    Texture smooth(53, 30, 0);
    const Texture wide(240, 30, 9);
    for (int y = 0; y < smooth.h; ++y)
        for (int x = 0; x < smooth.w; ++x)
            for (int k = 0; k < 3; ++k)
                // Triangle waves, in whole numbers, so that no maths
                // library's rounding can move a pixel.
                smooth.rgb[(size_t(y) * size_t(smooth.w) + size_t(x)) * 3 + size_t(k)] =
                    uint8_t(std::min(255, std::abs((x * 15 + k * 85 + y * 7) % 256 - 128) * 2));
    enum { RANDOM, SMOOTH, WIDE };
    struct Job {
        int map;
        int texture; // RANDOM, SMOOTH or WIDE
        int oversample;
        bool cross_eyed, guides;
        double depth;
        uint64_t hash;
    };
    const Job jobs[] = {
        {0, false, 1, false, false, FINE_DEPTH_DEFAULT, 5742793843420507982ull},
        {0, true, 4, false, false, FINE_DEPTH_DEFAULT, 3109227146876001939ull},
        {0, true, 8, true, true, FINE_DEPTH_MAX, 2612698310030933025ull},
        {1, false, 2, false, false, FINE_DEPTH_DEFAULT, 15535945223491108793ull},
        {1, true, 3, true, false, FINE_DEPTH_DEFAULT, 4087993680642438758ull},
        {1, false, 4, false, true, FINE_DEPTH_MIN, 4445911621213946430ull},
        {2, false, 1, true, false, FINE_DEPTH_MAX, 17449738657214598577ull},
        {2, true, 5, false, false, FINE_DEPTH_DEFAULT, 4961791482040521680ull},
        {2, false, 8, false, false, FINE_DEPTH_DEFAULT, 7673323275760524565ull},
        {3, true, 1, false, false, FINE_DEPTH_DEFAULT, 15289577691651817554ull},
        {3, false, 4, true, false, FINE_DEPTH_DEFAULT, 13093098019732337811ull},
        {3, true, 6, false, true, 0.6, 1222794512612358438ull},
        {4, false, 4, false, false, FINE_DEPTH_DEFAULT, 2082191105739736114ull},
        {4, true, 7, true, false, FINE_DEPTH_DEFAULT, 16547305486262532712ull},
        {4, true, 2, false, false, FINE_DEPTH_MAX, 2288186612506363087ull},
        {1, WIDE, 4, false, false, FINE_DEPTH_DEFAULT, 3382159998264019274ull},
        {3, WIDE, 8, true, false, FINE_DEPTH_MAX, 4961756012945330951ull},
        {4, WIDE, 1, false, false, FINE_DEPTH_MIN, 6387147608430290433ull},
        {2, WIDE, 3, false, false, FINE_DEPTH_DEFAULT, 109111045173215589ull},
    };
    for (const Job &job : jobs) {
        FineOptions opt;
        opt.oversample = job.oversample;
        opt.cross_eyed = job.cross_eyed;
        opt.guides = job.guides;
        opt.depth = job.depth;
        const Texture &texture = job.texture == WIDE     ? wide
                                 : job.texture == SMOOTH ? smooth
                                                         : random;
        FinePicture pic = render(maps[job.map], texture, opt);
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (uint8_t v : pic.rgb) hash = (hash ^ v) * 1099511628211ull;
        EXPECT_EQ(hash, job.hash) << "map " << job.map << " texture " << job.texture << " x"
                                  << job.oversample << (job.cross_eyed ? " cross-eyed" : "")
                                  << (job.guides ? " guides" : "") << " depth " << job.depth;
    }
}
