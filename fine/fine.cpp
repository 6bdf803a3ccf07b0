#include "fine/fine.h"

#include <algorithm>
#include <cmath>

int fine_layout(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FineLayout *lay) {
    *lay = FineLayout();
    if (map.width <= 0 || map.height <= 0 || tex.width <= 0 || tex.height <= 0) return FINE_EMPTY;
    if (tex.width < FINE_TEXTURE_MIN) return FINE_TEXTURE_NARROW;
    if (tex.width > FINE_TEXTURE_MAX) return FINE_TEXTURE_WIDE;
    // Written so that NaN fails too.
    if (!(opt.depth >= FINE_DEPTH_MIN && opt.depth <= FINE_DEPTH_MAX)) return FINE_BAD_DEPTH;
    if (opt.oversample < 1 || opt.oversample > FINE_OVERSAMPLE_MAX) return FINE_BAD_OVERSAMPLE;
    const int t = tex.width;
    if (map.width > FINE_SIZE_MAX - t) return FINE_TOO_WIDE;
    int strip = 0;
    double radius = 0;
    if (opt.guides) {
        // Dots big enough to fuse at a glance, on a strip twice their size.
        radius = std::max(3.0, t / 20.0);
        strip = int(std::ceil(4 * radius));
    }
    if (map.height > FINE_SIZE_MAX - strip) return FINE_TOO_TALL;
    lay->width = map.width + t;
    lay->height = map.height + strip;
    lay->strip = strip;
    lay->separation = t;
    lay->map_left = t / 2; // the map centred, as the classic synthesis centres it
    if (opt.guides) {
        // One far separation apart: the texture's width, or for cross-eyed
        // viewers the separation the far plane is drawn at.
        const double far = fine_separation(opt.cross_eyed ? 1 : 0, t, opt.depth);
        lay->guide_x[0] = lay->width / 2.0 - far / 2;
        lay->guide_x[1] = lay->guide_x[0] + far;
        lay->guide_y = strip / 2.0;
        lay->guide_radius = radius;
    }
    return FINE_OK;
}

double fine_separation(double z, int t, double mu) {
    return t * 2 * (1 - mu * z) / (2 - mu * z);
}

namespace {

// guide_row: strip row y, white with the two black guide dots.
void guide_row(const FineLayout &lay, int y, uint8_t *row) {
    std::fill(row, row + size_t(lay.width) * 3, uint8_t(255));
    const double r2 = lay.guide_radius * lay.guide_radius;
    const double dy = y + 0.5 - lay.guide_y;
    for (double gx : lay.guide_x) {
        int a = std::max(0, int(std::floor(gx - lay.guide_radius)));
        int b = std::min(lay.width - 1, int(std::ceil(gx + lay.guide_radius)));
        for (int x = a; x <= b; ++x) {
            double dx = x + 0.5 - gx;
            if (dx * dx + dy * dy <= r2) std::fill(row + x * 3, row + x * 3 + 3, uint8_t(0));
        }
    }
}

// root: the representative of sub-sample x's linked set, halving the path.
inline int32_t root(int32_t *same, int32_t x) {
    while (same[x] != x) {
        same[x] = same[same[x]];
        x = same[x];
    }
    return x;
}

// average_down: output row of w pixels from the texel words its n * w
// sub-samples show, each word a byte offset into the softened rows at own
// (shifted left 4) and the weight of the next texel; N fixed, so that the
// loop over a pixel's sub-samples unrolls.
template <int N> void average_down(const uint32_t *shows, const uint8_t *own, int w, uint8_t *row) {
    constexpr uint32_t step = 2 * N, total = step * N;
    // Division by total as a multiplication: exact for every sum up to
    // 255 * total + total / 2 at each oversample 1..8 (checked for all).
    constexpr uint64_t inv_total = ((uint64_t(1) << 32) + total - 1) / total;
    for (int m = 0; m < w; ++m, shows += N) {
        uint32_t r = 0, g = 0, b = 0;
        for (int k = 0; k < N; ++k) {
            const uint32_t code = shows[k];
            const uint8_t *p = own + (code >> 4);
            const uint32_t f = code & 15, e = step - f;
            r += p[0] * e + p[3] * f;
            g += p[1] * e + p[4] * f;
            b += p[2] * e + p[5] * f;
        }
        row[m * 3] = uint8_t((uint64_t(r + total / 2) * inv_total) >> 32);
        row[m * 3 + 1] = uint8_t((uint64_t(g + total / 2) * inv_total) >> 32);
        row[m * 3 + 2] = uint8_t((uint64_t(b + total / 2) * inv_total) >> 32);
    }
}

} // namespace

void fine_rows(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
               const FineLayout &lay, int y0, int y1, uint8_t *out, FineScratch *scratch) {
    const int n = opt.oversample;
    const int w = lay.width, wide = w * n; // output and sub-sample widths
    const int t = lay.separation;
    const double mu = opt.depth;
    FineScratch &sc = *scratch;
    for (auto *v : {&sc.col, &sc.same, &sc.left, &sc.right}) v->resize(size_t(wide));
    for (auto *v : {&sc.frac, &sc.z, &sc.reach}) v->resize(size_t(wide));
    sc.half.resize(size_t(wide));
    sc.texel.resize(size_t(wide));
    sc.shows.resize(size_t(wide));

    // Where each sub-sample falls, the same in every row. The sub-sample X
    // stands at output column (X + 0.5) / n - 0.5, and at map column that
    // minus map_left; depth is linear between map samples and far outside
    // the map (col -1).
    for (int X = 0; X < wide; ++X) {
        double d = (X + 0.5) / n - 0.5 - lay.map_left;
        int i = -1;
        double f = 0;
        if (d < -0.5 || d >= map.width - 0.5)
            i = -1;
        else if (d <= 0)
            i = 0;
        else if (d >= map.width - 1)
            i = map.width - 1;
        else
            i = int(d), f = d - i;
        sc.col[size_t(X)] = i;
        sc.frac[size_t(X)] = float(f);
    }
    // The sub-samples over the map, the others far.
    int inside_from = 0, inside_to = wide;
    while (inside_from < wide && sc.col[size_t(inside_from)] < 0) ++inside_from;
    while (inside_to > inside_from && sc.col[size_t(inside_to - 1)] < 0) --inside_to;
    // The texel under each sub-sample, as two neighbours and the weight of
    // the second in 1 / 2n steps, so that the sums stay whole numbers; the
    // far plane shows texture column (m + w / 2) mod t at output column m.
    const int step = 2 * n;
    for (int X = 0; X < wide; ++X) {
        const int64_t a = 2 * int64_t(X) + 1 - n + int64_t(step) * (w / 2); // w >= 2: a >= 0
        const int i0 = int((a / step) % t);
        // A sub-sample whose set's representative lies outside the middle
        // period reads the other texture row, which follows the own one.
        // Each softened row holds its first texel again at its end, so the
        // second neighbour is always the next one.
        const int row = std::abs(2 * X + 1 - wide) > n * t ? (t + 1) * 3 : 0;
        sc.texel[size_t(X)] = uint32_t(row + i0 * 3) << 4 | uint32_t(a % step);
    }

    // Neighbouring samples further apart than this are two surfaces, not one
    // steep one: no slope is drawn between them.
    const int step_max = FINE_NEAR / 8;
    const float inv_near = 1.0f / FINE_NEAR;
    const float graze = float(step_max) * inv_near; // how far a step must rise over a ray to hide
    // A set of linked sub-samples takes its colour from the member nearest the
    // middle, so the texture shows undistorted there and the shifts grow
    // outwards to both sides alike.
    auto nearer = [wide](int32_t a, int32_t b) {
        int da = std::abs(2 * a + 1 - wide), db = std::abs(2 * b + 1 - wide);
        return da < db || (da == db && a < b);
    };
    int32_t *sm = sc.same.data(), *lf = sc.left.data(), *rt = sc.right.data();
    float *zz = sc.z.data(), *reach = sc.reach.data();
    const uint32_t *tx = sc.texel.data();
    uint32_t *cx = sc.shows.data();

    const uint16_t *last = nullptr; // the map row whose links sc.same holds
    for (int y = y0; y < y1; ++y) {
        uint8_t *row = out + size_t(y) * size_t(w) * 3;
        if (y < lay.strip) {
            guide_row(lay, y, row);
            continue;
        }
        const int my = y - lay.strip;
        const uint16_t *mz = map.z + size_t(my) * size_t(map.width);
        // A map row equal to the one before links the same sub-samples: the
        // forest stays (the root look-ups below only shorten its paths).
        if (!last || !std::equal(mz, mz + map.width, last)) {
            last = mz;
            float zmax = 0;
            for (int X = 0; X < wide; ++X) sm[X] = X;
            std::fill(zz, zz + inside_from, 0.0f);
            std::fill(zz + inside_to, zz + wide, 0.0f);
            // Without branches: where f is 0 the second sample adds exactly
            // nothing, so it may be any sample of the row.
            for (int X = inside_from; X < inside_to; ++X) {
                const int i = sc.col[size_t(X)], j = std::min(i + 1, map.width - 1);
                const float f0 = sc.frac[size_t(X)];
                const int z0 = mz[i], jump = mz[j] - z0;
                const float f = std::abs(jump) > step_max ? (f0 < 0.5f ? 0.0f : 1.0f) : f0;
                const float v = (float(z0) + f * float(jump)) * inv_near;
                zz[X] = v;
                zmax = std::max(zmax, v);
            }
            // The two points each sub-sample links, half its separation to
            // either side.
            // Two plain loops the compiler can vectorize: the divisions, then the
            // rounding, with floor done by truncation (the values are positive).
            const double scale = n * t;
            double *hf = sc.half.data();
            if (opt.cross_eyed)
                for (int X = 0; X < wide; ++X) {
                    const double zs = 1 - zz[X];
                    hf[X] = scale * (1 - mu * zs) / (2 - mu * zs);
                }
            else
                for (int X = 0; X < wide; ++X) {
                    const double zs = zz[X];
                    hf[X] = scale * (1 - mu * zs) / (2 - mu * zs);
                }
            // The separation is rounded once, to a whole number of sub-samples
            // odd or even, and the pair placed about X (an odd one half a
            // sub-sample to the right): rounding both ends alone would only
            // ever give even separations.
            for (int X = 0; X < wide; ++X) {
                const int s = int(2 * hf[X] + 0.5);
                lf[X] = X - s / 2;
                rt[X] = lf[X] + s;
            }

            // A quick bound for the test below: with the slowest climb any ray
            // can have, how high the surface reaches over a ray from X towards
            // either side. Where that stays below the point, the point is seen.
            const float slow = float((2 - mu) / (mu * t * n));
            reach[wide - 1] = -1;
            // Written as branches, which break the chain from one sub-sample
            // to the next wherever the surface itself sets the reach
            // (std::max would take the depth too when both are equal).
            for (int X = wide - 2; X >= 0; --X) {
                const float r = reach[X + 1], at = zz[X + 1];
                if (at < r) [[unlikely]]
                    reach[X] = r - slow;
                else
                    reach[X] = at - slow;
            }
            float reach_left = -1;
            for (int X = 0; X < wide; ++X) {
                if (X > 0) {
                    if (zz[X - 1] < reach_left) [[unlikely]]
                        reach_left = reach_left - slow;
                    else
                        reach_left = zz[X - 1] - slow;
                }
                const int left = lf[X], right = rt[X];
                if (left < 0 || right >= wide) continue;
                // Hidden-surface removal: follow the rays from the point towards
                // both eyes; where the surface rises above either ray, one eye
                // cannot see the point and it links nothing. The rays climb by
                // (2 - mu z) / (mu t) depth a pixel; past the row's nearest
                // point nothing can block them. A ray that only grazes a step
                // (passes less than step_max below its top) still sees: the
                // points it leaves linked keep the far side of a step whole up
                // to the edge, which a decoder finds far more cleanly.
                const double zx = zz[X];
                if (reach_left >= zx + graze || reach[X] >= zx + graze) {
                    const double climb = (2 - mu * zx) / (mu * t * n);
                    bool visible = true;
                    for (int k = 1;; ++k) {
                        const double zt = zx + k * climb + graze;
                        if (zt > zmax) break;
                        const int a = X - k, b = X + k;
                        if ((a >= 0 && zz[a] >= zt) || (b < wide && zz[b] >= zt)) {
                            visible = false;
                            break;
                        }
                        if (a < 0 && b >= wide) break;
                    }
                    if (!visible) continue;
                }
                int32_t ra = root(sm, left), rb = root(sm, right);
                if (ra == rb) continue;
                if (nearer(ra, rb))
                    sm[rb] = ra;
                else
                    sm[ra] = rb;
            }
            // What each sub-sample shows: the texel of its set's
            // representative, the same for every row these links serve.
            for (int X = 0; X < wide; ++X) cx[X] = tx[root(sm, X)];
        }
        // A linked set that never reaches the middle period was cut off by a
        // part one eye cannot see. Texture from the same row would make it
        // repeat its neighbours at a false separation (an echo of the shape
        // beside it), so it takes another row, half a period along.
        const int rows[2] = {my % tex.height, (my + tex.height / 2) % tex.height};
        std::vector<uint8_t> &soft = sc.soft;
        soft.resize(size_t(t + 1) * 6);
        for (int which = 0; which < 2; ++which) {
            const uint8_t *src = tex.rgb + size_t(rows[which]) * size_t(tex.width) * 3;
            uint8_t *dst = soft.data() + size_t(which) * size_t(t + 1) * 3;
            const int shift = which ? t / 2 : 0;
            for (int i = 0; i < t; ++i) {
                const int j = (i + shift) % t;
                const uint8_t *b = src + size_t(j) * 3;
                if (n == 1) {
                    std::copy(b, b + 3, dst + size_t(i) * 3);
                    continue;
                }
                // Shifted by fractions of a pixel, texture detail finer than
                // a pixel aliases and the two eyes' images stop matching; a
                // 1-2-1 softening across keeps the shifts faithful.
                const uint8_t *a = src + size_t(j ? j - 1 : t - 1) * 3,
                              *c = src + size_t(j + 1 < t ? j + 1 : 0) * 3;
                for (int k = 0; k < 3; ++k)
                    dst[size_t(i) * 3 + size_t(k)] = uint8_t((a[k] + 2 * b[k] + c[k] + 2) / 4);
            }
            std::copy(dst, dst + 3, dst + size_t(t) * 3);
        }
        const uint8_t *own = soft.data(); // and the other row after it
        // Colours: the texture at each sub-sample's representative, averaged
        // down to the output pixel.
        switch (n) {
        case 1:
            average_down<1>(cx, own, w, row);
            break;
        case 2:
            average_down<2>(cx, own, w, row);
            break;
        case 3:
            average_down<3>(cx, own, w, row);
            break;
        case 4:
            average_down<4>(cx, own, w, row);
            break;
        case 5:
            average_down<5>(cx, own, w, row);
            break;
        case 6:
            average_down<6>(cx, own, w, row);
            break;
        case 7:
            average_down<7>(cx, own, w, row);
            break;
        default:
            average_down<8>(cx, own, w, row);
            break;
        }
    }
}

namespace {

// splitmix64: a small generator whose output is the same everywhere.
uint64_t splitmix64(uint64_t *state) {
    uint64_t v = (*state += 0x9E3779B97F4A7C15ull);
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

} // namespace

std::vector<uint8_t> fine_dots(uint64_t seed, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint64_t state = seed;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        uint64_t v = splitmix64(&state);
        rgb[i] = uint8_t(v);
        rgb[i + 1] = uint8_t(v >> 8);
        rgb[i + 2] = uint8_t(v >> 16);
    }
    return rgb;
}

int fine_dots_width(int map_width) {
    // t = (map_width + t) / 8, the nearest whole pixel.
    int t = (map_width + 3) / 7;
    return std::clamp(t, FINE_TEXTURE_MIN, FINE_TEXTURE_MAX);
}
