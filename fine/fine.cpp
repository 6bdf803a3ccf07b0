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

// sight: for one eye, the surface point each sub-sample sees that the other
// eye sees too. The point at sub-sample Y (fractions between neighbours that
// are not a step) shows at Y + side * half(Y) to this eye and at
// Y - side * half(Y) to the other; of the points that show at a sub-sample,
// the nearest wins. Points the other eye cannot see are only noted.
// Only the sub-samples from..to - 1 are wanted: the points that show there lie
// at most reach sub-samples away.
void sight(const float *z, const double *half, const uint8_t *both, int wide, float step, int side,
           int from_x, int to_x, double reach, FineSighting *out) {
    for (int X = from_x; X < to_x; ++X) out[X] = {0, -1, false};
    const int first = std::max(0, int(from_x - (side > 0 ? reach : 0)) - 2);
    const int last = std::min(wide - 1, int(to_x + (side > 0 ? 0 : reach)) + 2);
    for (int Y = first; Y < last; ++Y) {
        if (std::fabs(z[Y + 1] - z[Y]) > step) continue;
        const double a = Y + side * half[Y], b = Y + 1 + side * half[Y + 1];
        if (!(b > a)) continue;
        // From ceil(a), by truncation where a is positive, to b itself: the
        // last point before a step shows too.
        const int from = std::max(from_x, a <= 0 ? 0 : int(a) + (a > double(int(a))));
        const double inv = 1 / (b - a);
        for (int X = from; X <= b && X < to_x; ++X) {
            const double f = (X - a) * inv;
            FineSighting &o = out[X];
            if (!(f < 0.5 ? both[Y] : both[Y + 1])) {
                o.hidden = true;
                continue;
            }
            const float zs = float(z[Y] + f * (z[Y + 1] - z[Y]));
            if (zs > o.z)
                o = {X - side * 2 * (half[Y] + f * (half[Y + 1] - half[Y])), zs, o.hidden};
        }
    }
}

// coordinate_at: the texture coordinate at fractional sub-sample p, between
// its two neighbours where both are settled; the nearer one alone where they
// lie more than 1.5 texels apart (a break in the surface, not a slope).
// False where neither is settled.
inline bool coordinate_at(const double *u, const uint8_t *done, int wide, double p, double *at) {
    if (!(p >= -1) || p >= wide) return false;
    const int a = p < 0 ? -1 : int(p);
    const bool da = a >= 0 && done[a], db = a + 1 < wide && done[a + 1];
    const double f = p - a;
    if (da && db) {
        if (std::fabs(u[a + 1] - u[a]) > 1.5)
            *at = f < 0.5 ? u[a] : u[a + 1];
        else
            *at = u[a] + f * (u[a + 1] - u[a]);
        return true;
    }
    if (!da && !db) return false;
    *at = da ? u[a] : u[a + 1];
    return true;
}

// texture_coordinates: the texture coordinate (texels, not wrapped) of every
// sub-sample, settled from the middle outwards, so that it runs on along the
// links and jumps only where the surface breaks:
// - a sub-sample whose partner (where the other eye sees its surface point)
//   lies nearer the middle takes the partner's coordinate, one texture width
//   further out (with whole, the partner rounded to a whole sub-sample);
// - any other sub-sample that sees a surface point is a root, and goes on
//   from its inner neighbour by the texels a sub-sample spans there (the
//   texture's width over the separation);
// - a run that sees only points the other eye cannot see (beside a step)
//   goes on from its far end's neighbour instead, on the surface behind it,
//   so that it continues that surface: linked to the points that hide it, it
//   would copy the nearer surface at the far separation, which decodes as an
//   echo of it. Sub-samples that see no point at all (where the view passes
//   the side of a step) go on from their inner neighbour, the nearer
//   surface's edge.
void texture_coordinates(const double *half, const FineSighting *by_right,
                         const FineSighting *by_left, int wide, int t, int mid, double mid_coord,
                         bool whole, double *u, uint8_t *done) {
    std::fill(done, done + wide, uint8_t(0));
    int gap[2] = {-1, -1}; // where the open run of hidden points began, each side
    auto settle = [&](int X, int side) {
        // side +1: right of the middle, the inner neighbour at X - 1.
        const FineSighting &s = side > 0 ? by_right[X] : by_left[X];
        const int inner = X - side;
        const bool has_inner = inner >= 0 && inner < wide && done[inner];
        const double rate = t / (2 * half[X]);
        const double from_inner = has_inner ? u[inner] + side * rate : mid_coord;
        int &open = gap[side > 0];
        if (s.z < 0) {
            u[X] = from_inner;
            done[X] = 1;
            if (!s.hidden)
                open = -1;
            else if (open < 0)
                open = X;
            return;
        }
        double at;
        const bool nearer =
            std::fabs(s.partner + 0.5 - wide * 0.5) < std::fabs(X + 0.5 - wide * 0.5);
        // Whole pixels: a link between two pixels copies one exactly, as
        // no colour read between two random dots matches either.
        const double partner = whole && s.partner >= 0 ? double(int(s.partner + 0.5)) : s.partner;
        if (nearer && coordinate_at(u, done, wide, partner, &at))
            u[X] = at + side * t;
        else
            u[X] = from_inner;
        done[X] = 1;
        if (open >= 0) {
            // A run of hidden points just closed on the surface they belong
            // to: carry its coordinate back over them.
            for (int k = X - side; k != open - side; k -= side)
                u[k] = u[k + side] - side * t / (2 * half[k + side]);
            open = -1;
        }
    };
    for (int d = 0; mid + d < wide || mid - 1 - d >= 0; ++d) {
        if (mid + d < wide) settle(mid + d, +1);
        if (mid - 1 - d >= 0) settle(mid - 1 - d, -1);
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
    sc.col.resize(size_t(wide));
    for (auto *v : {&sc.frac, &sc.z, &sc.reach}) v->resize(size_t(wide));
    sc.half.resize(size_t(wide));
    sc.coord.resize(size_t(wide));
    sc.both.resize(size_t(wide));
    sc.done.resize(size_t(wide));
    sc.seen_left.resize(size_t(wide));
    sc.seen_right.resize(size_t(wide));
    sc.tap.resize(size_t(wide));
    sc.weight.resize(size_t(wide) * 4);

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

    // Neighbouring samples further apart than this are two surfaces, not one
    // steep one: no slope is drawn between them.
    const int step_max = FINE_NEAR / 8;
    const float inv_near = 1.0f / FINE_NEAR;
    const float graze = float(step_max) * inv_near; // how far a step must rise over a ray to hide
    float *zz = sc.z.data(), *reach = sc.reach.data();
    double *hf = sc.half.data(), *u = sc.coord.data();
    uint8_t *both = sc.both.data(), *done = sc.done.data();
    FineSighting *by_right = sc.seen_right.data(), *by_left = sc.seen_left.data();
    // The middle of the picture, where the texture shows undistorted; the far
    // plane shows texture column (m + w / 2) mod t at output column m.
    const int mid = wide / 2;
    // Whole periods added so that every coordinate stays positive: they
    // change no colour, and coordinates fall from the middle by at most
    // 2.5 texels a pixel (a separation of at least 0.4 t).
    const double mid_coord = (mid + 0.5) / n - 0.5 + w / 2 + double(t) * (2 + 2 * w / t);
    const double inv_t = 1.0 / t;

    const uint16_t *last = nullptr; // the map row whose coordinates sc.coord holds
    for (int y = y0; y < y1; ++y) {
        uint8_t *row = out + size_t(y) * size_t(w) * 3;
        if (y < lay.strip) {
            guide_row(lay, y, row);
            continue;
        }
        const int my = y - lay.strip;
        const uint16_t *mz = map.z + size_t(my) * size_t(map.width);
        // A map row equal to the one before gives the same coordinates.
        if (!last || !std::equal(mz, mz + map.width, last)) {
            last = mz;
            float zmax = 0;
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
            // Half the separation at each sub-sample, in sub-samples.
            const double scale = n * t;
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
                // Hidden-surface removal: follow the rays from the point towards
                // both eyes; where the surface rises above either ray, one eye
                // cannot see the point. The rays climb by (2 - mu z) / (mu t)
                // depth a pixel; past the row's nearest point nothing can block
                // them. A ray that only grazes a step (passes less than
                // step_max below its top) still sees: the points it leaves
                // linked keep the far side of a step whole up to the edge,
                // which a decoder finds far more cleanly.
                const double zx = zz[X];
                bool visible = true;
                if (reach_left >= zx + graze || reach[X] >= zx + graze) {
                    const double climb = (2 - mu * zx) / (mu * t * n);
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
                }
                both[X] = visible;
            }
            // Right of the middle a sub-sample takes its link from what the
            // right eye sees, left of it from the left eye.
            sight(zz, hf, both, wide, graze, +1, mid - 1, wide, n * t / 2.0 + 1, by_right);
            sight(zz, hf, both, wide, graze, -1, 0, mid + 1, n * t / 2.0 + 1, by_left);
            texture_coordinates(hf, by_right, by_left, wide, t, mid, mid_coord, n == 1, u, done);
            // The texture taps and their weights, the same for every row
            // these coordinates serve.
            // Coordinates stay positive (see mid_coord): wrapped by
            // truncation, and put right where rounding left them a period
            // out. Without branches, so that the loop vectorizes.
            int32_t *__restrict tap = sc.tap.data();
            float *__restrict k0 = sc.weight.data(), *__restrict k1 = k0 + wide,
                              *__restrict k2 = k1 + wide, *__restrict k3 = k2 + wide;
            const double *__restrict coord = u;
            const double period = t;
            for (int X = 0; X < wide; ++X) {
                double p = coord[X] - double(int(coord[X] * inv_t)) * period;
                p += period * double(p < 0);
                p -= period * double(p >= period);
                const int i = std::min(int(p), t - 1);
                const float f = float(p - i);
                tap[X] = i * 3;
                // Catmull-Rom: smooth across, and exact at whole texels.
                k0[X] = f * (-0.5f + f * (1 - 0.5f * f));
                k1[X] = 1 + f * f * (-2.5f + 1.5f * f);
                k2[X] = f * (0.5f + f * (2 - 1.5f * f));
                k3[X] = f * f * (-0.5f + 0.5f * f);
            }
        }
        // The texture row, one texel before and two after it wrapped, so
        // that every tap lies in it.
        const uint8_t *src = tex.rgb + size_t(my % tex.height) * size_t(tex.width) * 3;
        std::vector<float> &soft = sc.soft;
        soft.resize(size_t(t + 3) * 3);
        for (int i = -1; i < t + 2; ++i) {
            const int j = (i + t) % t;
            const uint8_t *b = src + size_t(j) * 3;
            float *d = &soft[size_t(i + 1) * 3];
            if (n == 1) {
                for (int k = 0; k < 3; ++k) d[k] = b[k];
                continue;
            }
            // Shifted by fractions of a pixel, texture detail finer than a
            // pixel aliases and the two eyes' images stop matching; a 1-2-1
            // softening across keeps the shifts faithful.
            const uint8_t *a = src + size_t(j ? j - 1 : t - 1) * 3,
                          *c = src + size_t(j + 1 < t ? j + 1 : 0) * 3;
            for (int k = 0; k < 3; ++k) d[k] = float(a[k] + 2 * b[k] + c[k]) * 0.25f;
        }
        // Colours: the texture at each sub-sample's coordinate, averaged down
        // to the output pixel.
        const float *own = soft.data(), *k0 = sc.weight.data(), *k1 = k0 + wide, *k2 = k1 + wide,
                    *k3 = k2 + wide;
        const int32_t *tap = sc.tap.data();
        const float inv_n = 1.0f / float(n);
        for (int m = 0; m < w; ++m) {
            float r = 0, g = 0, b = 0;
            for (int q = m * n; q < m * n + n; ++q) {
                const float *p = own + tap[q];
                r += k0[q] * p[0] + k1[q] * p[3] + k2[q] * p[6] + k3[q] * p[9];
                g += k0[q] * p[1] + k1[q] * p[4] + k2[q] * p[7] + k3[q] * p[10];
                b += k0[q] * p[2] + k1[q] * p[5] + k2[q] * p[8] + k3[q] * p[11];
            }
            row[m * 3] = uint8_t(std::clamp(r * inv_n + 0.5f, 0.0f, 255.0f));
            row[m * 3 + 1] = uint8_t(std::clamp(g * inv_n + 0.5f, 0.0f, 255.0f));
            row[m * 3 + 2] = uint8_t(std::clamp(b * inv_n + 0.5f, 0.0f, 255.0f));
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
