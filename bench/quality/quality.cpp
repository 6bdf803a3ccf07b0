// How well a stereogram carries its depth: the depth is decoded back from the
// picture and held against the map it was made from.
//
//   stereo-quality maps DIR [SEED]   writes the depth maps, calibration planes
//                                    and the random-dot texture into DIR
//   stereo-quality score DIR GEN ... decodes DIR/GEN/*.pnm for each generator
//                                    GEN and prints a table of errors
//   stereo-quality reveal DIR GEN ... the same pictures through the batch
//                                    tool's decoder (fine/reveal.h): the share
//                                    of pixels both eyes see within 2 px of
//                                    the true separation, and its time
//   stereo-quality textures DIR      writes smooth textures (a grey sine, colour
//                                    noise, soft cells) and their maps into DIR
//   stereo-quality fidelity DIR GEN ...  how faithfully DIR/GEN/TEXTURE-MAP.pnm
//                                    shows its texture (see fidelity below)
//
// The decoder: at each pixel x the separation s whose points x - s/2 and
// x + s/2 match best (mean absolute difference over a small window), refined
// with a parabola through the neighbouring costs; s becomes depth through the
// generator's own calibration (flat planes at several depths), and the result
// is aligned with the map by the best horizontal offset.
//
// The table's columns: mean, the error away from steps; near-edge, within
// 24 pixels across or 3 rows of a step, where both eyes see; step-seen and step-all, beside
// steps within a row only, over the pixels both eyes see and over all of
// them (one eye's view of the far side is hidden there; steps between rows
// are left out, as a window decoder straddles the rows there and measures
// itself more than the picture); echoes%, the far background decoded as
// surface. QUALITY_WIDTH=W: a texture W wide, the separations in the same
// ratio.
#include "fine/reveal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAP_W = 768, MAP_H = 576; // the maps
constexpr int TEX_H = 768;
// The texture's width, the far separation: 128, or QUALITY_WIDTH.
const int TEX_W = [] {
    const char *w = std::getenv("QUALITY_WIDTH");
    return w && *w ? std::atoi(w) : 128;
}();
// The separation of depth 255 in every generator: the fine mode's at
// --depth 0.4941, 86 for a texture 128 wide.
const int NEAR_SEP = int(std::lround(TEX_W * 2 * (1 - 0.4941) / (2 - 0.4941)));
constexpr int EDGE_STEP = 8;        // a step between neighbours that makes an edge
constexpr int EDGE_ACROSS = 24;     // pixels of a row on either side of a step
constexpr int EDGE_ROWS = 3;        // rows on either side of a step in a column
constexpr int ECHO_LEVEL = 24;      // decoded depth over the far plane that counts as surface
constexpr int RAMP_FAIL = 24;       // median error of a failing ramp column
constexpr int WIN_X = 3, WIN_Y = 2; // window half-sizes of the decoder
constexpr int PLANES[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
const char *const MAPS[] = {"hemisphere", "boxes", "ramp",  "ring",     "plateaus",
                            "ridges",     "bumps", "noisy", "nearplane"};

struct Grey {
    int w = 0, h = 0;
    std::vector<float> v; // one value a pixel: the sum of the channels for colour
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "stereo-quality: %s\n", why.c_str());
    std::exit(1);
}

// read_rgb: an 8-bit binary PGM or PPM as RGB.
std::vector<uint8_t> read_rgb(const std::string &name, int *w, int *h) {
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) fail("cannot open " + name);
    char magic[3] = {};
    int maxval;
    if (std::fscanf(f, "%2s %d %d %d", magic, w, h, &maxval) != 4 || maxval != 255 ||
        (std::strcmp(magic, "P5") && std::strcmp(magic, "P6")))
        fail(name + ": not an 8-bit binary PGM or PPM");
    std::fgetc(f);
    int ch = magic[1] == '5' ? 1 : 3;
    std::vector<uint8_t> raw(size_t(*w) * size_t(*h) * size_t(ch));
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) fail(name + ": cut short");
    std::fclose(f);
    if (ch == 3) return raw;
    std::vector<uint8_t> rgb(raw.size() * 3);
    for (size_t i = 0; i < raw.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = raw[i];
    return rgb;
}

// read_pnm: an 8-bit binary PGM or PPM as netpbm writes it, as the sum of
// its three channels (a grey sample three times).
Grey read_pnm(const std::string &name) {
    Grey g;
    std::vector<uint8_t> rgb = read_rgb(name, &g.w, &g.h);
    g.v.resize(size_t(g.w) * size_t(g.h));
    for (size_t i = 0; i < g.v.size(); ++i)
        g.v[i] = float(rgb[3 * i]) + float(rgb[3 * i + 1]) + float(rgb[3 * i + 2]);
    return g;
}

void write_pgm(const std::string &name, int w, int h, const std::vector<uint8_t> &px) {
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) fail("cannot write " + name);
    std::fprintf(f, "P5\n%d %d\n255\n", w, h);
    std::fwrite(px.data(), 1, px.size(), f);
    std::fclose(f);
}

// write_bmp8: an 8-bit BMP with a grey ramp for its colours, so that index
// and grey agree (the classic mode takes the index as depth).
void write_bmp8(const std::string &name, int w, int h, const std::vector<uint8_t> &px) {
    int stride = (w + 3) & ~3;
    uint32_t size = 1078 + uint32_t(stride) * uint32_t(h);
    std::vector<uint8_t> b(size);
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 1078, 4), put(14, 40, 4), put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4), put(26, 1, 2), put(28, 8, 2), put(46, 256, 4);
    for (int i = 0; i < 256; ++i) put(54 + 4 * i, uint32_t(i) * 0x010101u, 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&b[1078 + size_t(h - 1 - y) * size_t(stride)], &px[size_t(y) * size_t(w)],
                    size_t(w));
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) fail("cannot write " + name);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// make_map: the named map, MAP_W x MAP_H, 0 far to 255 near.
std::vector<uint8_t> make_map(const std::string &name) {
    std::vector<uint8_t> m(size_t(MAP_W) * MAP_H, 0);
    const double cx = MAP_W / 2.0, cy = MAP_H / 2.0;
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy), v = 0;
            if (name == "hemisphere") {
                const double R = 220;
                if (r < R) v = 255 * std::sqrt(1 - r * r / (R * R));
            } else if (name == "boxes") {
                double ax = std::fabs(dx), ay = std::fabs(dy);
                if (ax < 250 && ay < 200) v = 96;
                if (ax < 160 && ay < 130) v = 176;
                if (ax < 70 && ay < 60) v = 255;
            } else if (name == "ramp") {
                v = 255.0 * x / (MAP_W - 1);
            } else if (name == "ring") {
                const double R = 170, half = 70;
                double d = (r - R) / half;
                if (std::fabs(d) < 1) v = 255 * std::sqrt(1 - d * d);
            } else if (name == "plateaus") {
                // Eight flat tops, four by two, at eight depths in an order
                // that makes every step between neighbours a different one.
                const int level[8] = {3, 6, 1, 7, 0, 5, 2, 4};
                const int cw = MAP_W / 4, ch = MAP_H / 2, cxi = x / cw, cyi = y / ch;
                const int ix = x - cxi * cw, iy = y - cyi * ch;
                if (ix >= 24 && ix < cw - 24 && iy >= 24 && iy < ch - 24)
                    v = 32 * (level[cyi * 4 + cxi] + 1) - 1;
            } else if (name == "ridges") {
                // Ridges 3 pixels wide, 32 apart, over the far plane.
                if (std::fabs(dx) < 330 && std::fabs(dy) < 220 && x % 32 < 3) v = 255;
            } else if (name == "bumps") {
                v = 128 + 100 * std::sin(x / 23.0) * std::sin(y / 19.0);
            } else if (name == "noisy") {
                // A gentle swell with grain of +-4 levels on it, too little to
                // make a step between neighbours.
                uint64_t h = (uint64_t(y) << 32 | uint64_t(x)) * 0x9E3779B97F4A7C15ull;
                h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
                const double grain = double((h ^ (h >> 32)) % 9) - 4;
                v = 128 + 80 * std::sin(x / 90.0) * std::cos(y / 110.0) + grain;
            } else if (name == "nearplane") {
                // Near over 70% of the picture: sqrt(0.7) of each side.
                if (std::fabs(dx) < 321 && std::fabs(dy) < 241) v = 255;
            } else if (name.rfind("plane", 0) == 0) {
                v = std::atoi(name.c_str() + 5);
            }
            m[size_t(y) * MAP_W + size_t(x)] = uint8_t(std::lround(v));
        }
    return m;
}

void make_all(const std::string &dir, uint64_t seed) {
    std::vector<std::string> names(std::begin(MAPS), std::end(MAPS));
    for (int p : PLANES) names.push_back("plane" + std::to_string(p));
    for (const auto &n : names) {
        auto m = make_map(n);
        write_pgm(dir + "/" + n + ".pgm", MAP_W, MAP_H, m);
        write_bmp8(dir + "/" + n + ".bmp", MAP_W, MAP_H, m);
    }
    // The random dots: grey, so that every generator can take them, the
    // classic mode as palette indices.
    std::vector<uint8_t> tex(size_t(TEX_W) * TEX_H);
    uint64_t s = seed;
    for (auto &p : tex) {
        // splitmix64: no lattice between pixels a row apart.
        uint64_t v = (s += 0x9E3779B97F4A7C15ull);
        v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
        v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
        p = uint8_t((v ^ (v >> 31)) >> 56);
    }
    write_pgm(dir + "/dots.pgm", TEX_W, TEX_H, tex);
    write_bmp8(dir + "/dots.bmp", TEX_W, TEX_H, tex);
    std::printf("%d %d %d %d\n", MAP_W, MAP_H, TEX_W, NEAR_SEP);
}

// Decoded: per pixel the separation found, NaN where none could be.
struct Decoded {
    int w = 0, h = 0;
    std::vector<float> s;
};

Decoded decode(const Grey &g) {
    const int smin = NEAR_SEP - 6, smax = TEX_W + 6;
    const int w = g.w, h = g.h;
    const size_t n = size_t(w) * size_t(h);
    const float inf = 1e30f;
    std::vector<float> best(n, inf), lo(n, inf), hi(n, inf), arg(n, NAN);
    std::vector<float> cost[3];
    std::vector<double> prefix(size_t(w) + 1), rowmean(n);
    auto costs = [&](int s, std::vector<float> &c) {
        c.assign(n, inf);
        if (s < 1 || s >= w) return;
        // Pairs (a, a + s) centred within half a window of x: 2 WIN_X + 1 of
        // them for even s, 2 WIN_X + 2 for odd s, either way centred on x.
        for (int y = 0; y < h; ++y) {
            prefix[0] = 0;
            for (int a = 0; a < w; ++a)
                prefix[size_t(a) + 1] =
                    prefix[size_t(a)] + (a + s < w ? std::fabs(g.at(a, y) - g.at(a + s, y)) : 0);
            for (int x = 0; x < w; ++x) {
                int alo = int(std::ceil(x - WIN_X - 0.5 - s / 2.0));
                int ahi = int(std::floor(x + WIN_X + 0.5 - s / 2.0));
                size_t i = size_t(y) * size_t(w) + size_t(x);
                if (alo < 0 || ahi + s >= w) {
                    rowmean[i] = -1;
                    continue;
                }
                rowmean[i] = (prefix[size_t(ahi) + 1] - prefix[size_t(alo)]) / (ahi - alo + 1);
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                int k = 0;
                bool ok = true;
                for (int yy = std::max(0, y - WIN_Y); yy <= std::min(h - 1, y + WIN_Y); ++yy) {
                    double v = rowmean[size_t(yy) * size_t(w) + size_t(x)];
                    if (v < 0) ok = false;
                    sum += v, ++k;
                }
                if (ok) c[size_t(y) * size_t(w) + size_t(x)] = float(sum / k);
            }
    };
    costs(smin - 1, cost[0]);
    costs(smin, cost[1]);
    for (int s = smin; s <= smax; ++s) {
        costs(s + 1, cost[2]);
        for (size_t i = 0; i < n; ++i)
            if (cost[1][i] < best[i]) {
                best[i] = cost[1][i], lo[i] = cost[0][i], hi[i] = cost[2][i], arg[i] = float(s);
            }
        std::swap(cost[0], cost[1]);
        std::swap(cost[1], cost[2]);
    }
    if (getenv("QCOST")) {
        double t = 0;
        long k = 0;
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x)
                t += best[size_t(y) * size_t(w) + size_t(x)], ++k;
        std::fprintf(stderr, "mean best cost %.2f\n", t / double(k));
    }
    Decoded d;
    d.w = w, d.h = h;
    d.s.resize(n);
    for (size_t i = 0; i < n; ++i) {
        float s = arg[i];
        if (std::isnan(s) || lo[i] >= inf || hi[i] >= inf) {
            d.s[i] = s;
            continue;
        }
        double den = lo[i] - 2.0 * best[i] + hi[i];
        double off = den > 0 ? (lo[i] - hi[i]) / (2 * den) : 0;
        d.s[i] = float(s + std::clamp(off, -0.5, 0.5));
    }
    return d;
}

// Calibration: decoded separation to depth, from the planes.
struct Calibration {
    std::vector<std::pair<double, double>> points; // (separation, depth), by separation
    double depth(double s) const {
        if (std::isnan(s)) return NAN;
        const auto &p = points;
        if (s <= p.front().first) return p.front().second;
        if (s >= p.back().first) return p.back().second;
        size_t i = 1;
        while (p[i].first < s) ++i;
        double f = (s - p[i - 1].first) / (p[i].first - p[i - 1].first);
        return p[i - 1].second + f * (p[i].second - p[i - 1].second);
    }
};

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

Calibration calibrate(const std::string &dir) {
    Calibration c;
    for (int p : PLANES) {
        Decoded d = decode(read_pnm(dir + "/plane" + std::to_string(p) + ".pnm"));
        std::vector<double> s;
        for (int y = MAP_H / 4; y < MAP_H * 3 / 4; ++y)
            for (int x = TEX_W / 2 + MAP_W / 4; x < TEX_W / 2 + MAP_W * 3 / 4; ++x)
                s.push_back(d.s[size_t(y) * size_t(d.w) + size_t(x)]);
        c.points.push_back({median(s), p});
    }
    std::sort(c.points.begin(), c.points.end());
    return c;
}

// hidden: pixels of the map that one eye cannot see, for a viewer of the
// fine mode's geometry (separations NEAR_SEP to TEX_W).
std::vector<uint8_t> hidden(const std::vector<uint8_t> &m) {
    const double r = double(NEAR_SEP) / TEX_W, mu = (2 - 2 * r) / (2 - r);
    std::vector<uint8_t> out(m.size(), 0);
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) {
            const uint8_t *row = &m[size_t(y) * MAP_W];
            double z = row[x] / 255.0, climb = (2 - mu * z) / (mu * TEX_W);
            for (int t = 1;; ++t) {
                double zt = z + t * climb;
                if (zt > 1) break;
                int a = x - t, b = x + t;
                if ((a >= 0 && row[a] / 255.0 >= zt) || (b < MAP_W && row[b] / 255.0 >= zt)) {
                    out[size_t(y) * MAP_W + size_t(x)] = 1;
                    break;
                }
            }
        }
    return out;
}

// row_steps: pixels near a step within a row of the map, where one eye's
// view of the far side is hidden.
std::vector<uint8_t> row_steps(const std::vector<uint8_t> &m) {
    std::vector<uint8_t> e(m.size(), 0);
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x + 1 < MAP_W; ++x)
            if (std::abs(int(m[size_t(y) * MAP_W + size_t(x) + 1]) -
                         int(m[size_t(y) * MAP_W + size_t(x)])) > EDGE_STEP)
                for (int k = std::max(0, x - EDGE_ACROSS + 1);
                     k <= std::min(MAP_W - 1, x + EDGE_ACROSS); ++k)
                    e[size_t(y) * MAP_W + size_t(k)] = 1;
    return e;
}

// edges: pixels near a step of the map.
std::vector<uint8_t> edges(const std::vector<uint8_t> &m) {
    std::vector<uint8_t> e(m.size(), 0);
    auto at = [&](int x, int y) { return int(m[size_t(y) * MAP_W + size_t(x)]); };
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x + 1 < MAP_W; ++x)
            if (std::abs(at(x + 1, y) - at(x, y)) > EDGE_STEP)
                for (int k = std::max(0, x - EDGE_ACROSS + 1);
                     k <= std::min(MAP_W - 1, x + EDGE_ACROSS); ++k)
                    e[size_t(y) * MAP_W + size_t(k)] = 1;
    for (int y = 0; y + 1 < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x)
            if (std::abs(at(x, y + 1) - at(x, y)) > EDGE_STEP)
                for (int k = std::max(0, y - EDGE_ROWS + 1);
                     k <= std::min(MAP_H - 1, y + EDGE_ROWS); ++k)
                    e[size_t(k) * MAP_W + size_t(x)] = 1;
    // The map's own borders meet the far margins of the picture.
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x)
            if (x < EDGE_ACROSS || x >= MAP_W - EDGE_ACROSS || y < EDGE_ROWS ||
                y >= MAP_H - EDGE_ROWS) {
                bool far = at(x, y) <= EDGE_STEP;
                if (!far) e[size_t(y) * MAP_W + size_t(x)] = 1;
            }
    return e;
}

struct Score {
    double mean = 0, near = 0, echoes = 0;
    double step_seen = NAN, step_all = NAN; // near steps within a row: pixels both eyes see, all
    int failing = -1;                       // ramp columns, -1 for other maps
    int offset = 0;
};

Score score(const std::string &map_name, const Grey &pic, const Calibration &cal) {
    auto m = make_map(map_name);
    auto e = edges(m);
    auto hid = hidden(m);
    auto steps = row_steps(m);
    Decoded d = decode(pic);
    std::vector<double> depth(d.s.size());
    for (size_t i = 0; i < depth.size(); ++i) depth[i] = cal.depth(d.s[i]);
    auto err_at = [&](int x, int y, int off) {
        int px = x + off;
        if (px < 0 || px >= d.w || y >= d.h) return double(NAN);
        double v = depth[size_t(y) * size_t(d.w) + size_t(px)];
        return std::fabs(v - m[size_t(y) * MAP_W + size_t(x)]);
    };
    // Border columns where the decoder's window does not fit stay out.
    const int margin = 8;
    Score sc;
    double best = 1e30;
    for (int off = TEX_W / 2 - 8; off <= TEX_W / 2 + 8; ++off) {
        double sum = 0;
        long k = 0;
        for (int y = margin; y < MAP_H - margin; y += 2)
            for (int x = margin; x < MAP_W - margin; x += 2) {
                double v = err_at(x, y, off);
                if (!std::isnan(v)) sum += std::min(v, 255.0), ++k;
            }
        if (k && sum / double(k) < best) best = sum / double(k), sc.offset = off;
    }
    double far_sum = 0, near_sum = 0;
    double seen_sum = 0, all_sum = 0;
    long far_n = 0, near_n = 0, bg_n = 0, echo_n = 0, seen_n = 0, all_n = 0;
    std::vector<std::vector<double>> cols(MAP_W);
    for (int y = margin; y < MAP_H - margin; ++y)
        for (int x = margin; x < MAP_W - margin; ++x) {
            size_t i = size_t(y) * MAP_W + size_t(x);
            double v = err_at(x, y, sc.offset);
            if (std::isnan(v)) v = 255;
            if (steps[i]) {
                all_sum += v, ++all_n;
                if (!hid[i]) seen_sum += v, ++seen_n;
            }
            if (!e[i]) {
                far_sum += v, ++far_n;
                cols[size_t(x)].push_back(v);
                if (m[i] == 0) {
                    ++bg_n;
                    double got = depth[size_t(y) * size_t(d.w) + size_t(x + sc.offset)];
                    if (std::isnan(got) || got > ECHO_LEVEL) ++echo_n;
                }
            } else if (!hid[i]) {
                near_sum += v, ++near_n;
            }
        }
    sc.mean = far_n ? far_sum / double(far_n) : NAN;
    sc.near = near_n ? near_sum / double(near_n) : NAN;
    sc.echoes = bg_n ? 100.0 * double(echo_n) / double(bg_n) : 0;
    if (seen_n) sc.step_seen = seen_sum / double(seen_n);
    if (all_n) sc.step_all = all_sum / double(all_n);
    if (map_name == "ramp") {
        sc.failing = 0;
        for (auto &c : cols)
            if (!c.empty() && median(c) > RAMP_FAIL) ++sc.failing;
    }
    return sc;
}

// plane_period: the whole shift at which a flat plane's picture repeats best
// along its middle rows: its separation, found without the decoder.
int plane_period(const std::string &name) {
    Grey g = read_pnm(name);
    int best = 0;
    double best_cost = 1e30;
    for (int s = NEAR_SEP - 8; s <= TEX_W + 8; ++s) {
        double sum = 0;
        for (int y = g.h / 4; y < 3 * g.h / 4; ++y)
            for (int x = g.w / 4; x < 3 * g.w / 4; ++x)
                sum += std::fabs(g.at(x, y) - g.at(x + s, y));
        if (sum < best_cost) best_cost = sum, best = s;
    }
    return best;
}

// reveal_score: the pixels of the map that both eyes see, and the share of
// them whose revealed separation is within 2 px of the true one; true_sep
// gives the true separation of a map value.
void reveal_score(const std::string &dir, const std::string &gen) {
    // The true separation of each map value: the fine renderer's own formula,
    // or for another generator its flat planes' periods, joined by straight lines.
    std::vector<std::pair<double, double>> planes; // (value, separation)
    if (gen != "fine")
        for (int p : PLANES)
            planes.push_back(
                {p, plane_period(dir + "/" + gen + "/plane" + std::to_string(p) + ".pnm")});
    const double mu = 0.4941;
    auto true_sep = [&](double v) {
        if (planes.empty()) {
            double z = v / 255;
            return TEX_W * 2 * (1 - mu * z) / (2 - mu * z);
        }
        size_t i = 1;
        while (i + 1 < planes.size() && planes[i].first < v) ++i;
        double f = (v - planes[i - 1].first) / (planes[i].first - planes[i - 1].first);
        return planes[i - 1].second + f * (planes[i].second - planes[i - 1].second);
    };
    for (const char *map : MAPS) {
        int w, h;
        std::vector<uint8_t> rgb = read_rgb(dir + "/" + gen + "/" + map + ".pnm", &w, &h);
        auto t0 = std::chrono::steady_clock::now();
        RevealResult r = fine_reveal(RevealPicture{w, h, rgb.data()}, false);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        auto m = make_map(map);
        auto hid = hidden(m);
        long seen = 0, good = 0;
        const int left = (w - MAP_W) / 2;
        std::vector<uint8_t> errs(size_t(MAP_W) * MAP_H, 0);
        for (int y = 0; y < MAP_H; ++y)
            for (int x = 0; x < MAP_W; ++x) {
                size_t i = size_t(y) * MAP_W + size_t(x);
                if (hid[i]) continue;
                ++seen;
                if (r.status != REVEAL_OK) continue;
                double got = r.separation[size_t(y) * size_t(w) + size_t(x + left)];
                // A pixel without a match takes its neighbours' depth, as the tool's map does.
                if (std::isnan(got)) {
                    double z = r.depth[size_t(y) * size_t(w) + size_t(x + left)] / 65535.0;
                    double rr = r.near / r.far, mm = (2 - 2 * rr) / (2 - rr);
                    got = r.far * 2 * (1 - mm * z) / (2 - mm * z);
                }
                if (std::fabs(got - true_sep(m[i])) <= 2) ++good;
                errs[i] = uint8_t(std::min(255.0, 40 * std::fabs(got - true_sep(m[i]))));
            }
        if (getenv("REVEAL_ERRORS"))
            write_pgm(std::string(getenv("REVEAL_ERRORS")) + "/" + gen + "-" + map + ".pgm", MAP_W,
                      MAP_H, errs);
        std::printf("%-11s %-14s %8.2f%% %7.1f %7.1f %7.0f ms\n", map, gen.c_str(),
                    100.0 * double(good) / double(seen), r.far, r.near, ms);
        std::fflush(stdout);
    }
}

// ---- Texture fidelity ----------------------------------------------------
//
// A stereogram shows its texture squeezed horizontally, by the ratio of the
// far separation to the local one (1 to TEX_W / NEAR_SEP), and shifted. What
// a squeezed copy cannot show is a lapse of the renderer: hatching along the
// depth contours, or two phases of the texture mixed (a ghost). Three
// measures over the map's part of each picture:
//   impossible%  pixels whose horizontal second difference, in any channel,
//                exceeds the largest that the texture, resampled smoothly at
//                any squeeze in the range, has (plus FID_TOLERANCE for 8-bit
//                rounding)
//   picked%      the same against a laxer bound, which also allows the
//                copies made by picking whole texels at those squeezes
//   roughness    mean |second difference| of the output over the texture's
//   ghosted%     pixels whose 5 x 5 contrast (std of the grey) is under half
//                the texture's median one
const char *const TEXTURES[] = {"sine", "noise", "cells"};
const char *const FIDELITY_MAPS[] = {"ramp", "hemisphere", "ring"};
constexpr double FID_TOLERANCE = 2;

// A colour picture, one plane of floats a channel.
struct Rgb {
    int w = 0, h = 0;
    std::vector<float> c[3];
    float at(int k, int x, int y) const { return c[k][size_t(y) * size_t(w) + size_t(x)]; }
};

Rgb read_planes(const std::string &name) {
    Rgb p;
    std::vector<uint8_t> rgb = read_rgb(name, &p.w, &p.h);
    for (int k = 0; k < 3; ++k) {
        p.c[k].resize(size_t(p.w) * size_t(p.h));
        for (size_t i = 0; i < p.c[k].size(); ++i) p.c[k][i] = rgb[3 * i + size_t(k)];
    }
    return p;
}

void write_ppm(const std::string &name, int w, int h, const std::vector<uint8_t> &rgb) {
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) fail("cannot write " + name);
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
}

struct Random {
    uint64_t s;
    double next() { // 0 <= v < 1
        uint64_t v = (s += 0x9E3779B97F4A7C15ull);
        v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
        v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
        return double((v ^ (v >> 31)) >> 11) / double(uint64_t(1) << 53);
    }
};

// blur: a Gaussian blur of one plane, wrapping across (the texture tiles)
// and clamped down.
void blur(std::vector<double> &v, int w, int h, double sigma) {
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(size_t(2 * r + 1)), tmp(v.size());
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (auto &x : k) x /= sum;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * v[size_t(y) * size_t(w) + size_t(((x + i) % w + w) % w)];
            tmp[size_t(y) * size_t(w) + size_t(x)] = a;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] *
                     tmp[size_t(std::clamp(y + i, 0, h - 1)) * size_t(w) + size_t(x)];
            v[size_t(y) * size_t(w) + size_t(x)] = a;
        }
}

// make_texture: the named texture, TEX_W x MAP_H, red, green, blue a pixel.
std::vector<uint8_t> make_texture(const std::string &name) {
    const int w = TEX_W, h = MAP_H;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    Random g{name == "noise" ? 7u : 11u};
    if (name == "sine") {
        // Grey, period 16 across, the same down.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = uint8_t(std::lround(127.5 + 127 * std::sin(2 * M_PI * x / 16)));
                for (int k = 0; k < 3; ++k)
                    rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(k)] = v;
            }
    } else if (name == "noise") {
        // White noise blurred to blobs of a few pixels, stretched to a
        // photo's modest contrast.
        for (int k = 0; k < 3; ++k) {
            std::vector<double> v(size_t(w) * size_t(h));
            for (auto &x : v) x = g.next();
            blur(v, w, h, 3);
            double lo = 1e9, hi = -1e9;
            for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
            for (size_t i = 0; i < v.size(); ++i)
                rgb[i * 3 + size_t(k)] = uint8_t(std::lround(40 + 175 * (v[i] - lo) / (hi - lo)));
        }
    } else {
        // Cells: each pixel the colour of its nearest seed (wrapping
        // across), the borders softened.
        struct Seed {
            double x, y, c[3];
        };
        std::vector<Seed> seeds(size_t(w * h / 150));
        for (auto &sd : seeds) {
            sd.x = g.next() * w, sd.y = g.next() * h;
            for (double &c : sd.c) c = 30 + 195 * g.next();
        }
        std::vector<double> v[3];
        for (auto &p : v) p.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double best = 1e30;
                const Seed *near = nullptr;
                for (const auto &sd : seeds) {
                    double dx = std::fabs(x + 0.5 - sd.x), dy = y + 0.5 - sd.y;
                    dx = std::min(dx, w - dx);
                    if (double d = dx * dx + dy * dy; d < best) best = d, near = &sd;
                }
                for (int k = 0; k < 3; ++k) v[k][size_t(y) * size_t(w) + size_t(x)] = near->c[k];
            }
        for (int k = 0; k < 3; ++k) {
            blur(v[k], w, h, 1.5);
            for (size_t i = 0; i < v[k].size(); ++i)
                rgb[i * 3 + size_t(k)] = uint8_t(std::lround(v[k][i]));
        }
    }
    return rgb;
}

void make_textures(const std::string &dir) {
    for (const char *t : TEXTURES) write_ppm(dir + "/" + t + ".ppm", TEX_W, MAP_H, make_texture(t));
    for (const char *m : FIDELITY_MAPS)
        write_pgm(dir + "/" + m + ".pgm", MAP_W, MAP_H, make_map(m));
}

// What a texture allows: per channel the largest |second difference| of
// any smooth squeeze, its mean |second difference| as it is, and its
// median 5 x 5 contrast.
struct Allowance {
    double d2max[3] = {0, 0, 0};
    double picked[3] = {0, 0, 0}; // the same, whole-texel picks allowed too
    double d2mean = 0, contrast = 0;
    double ghosted = 0; // the texture's own share of low-contrast pixels
};

// catmull_rom: the texture row at position p (texels, wrapping).
double catmull_rom(const float *row, int w, double p) {
    const int i = int(std::floor(p));
    const double f = p - i;
    auto at = [&](int k) { return double(row[((k % w) + w) % w]); };
    const double a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
    return b + 0.5 * f * (c - a + f * (2 * a - 5 * b + 4 * c - d + f * (3 * (b - c) + d - a)));
}

// contrast: the std of the grey (channel mean) in the 5 x 5 window about
// (x, y), across wrapping if wrap, clamped otherwise.
double contrast(const Rgb &p, int x, int y, bool wrap) {
    double s = 0, s2 = 0;
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int xx = x + dx, yy = std::clamp(y + dy, 0, p.h - 1);
            xx = wrap ? (xx % p.w + p.w) % p.w : std::clamp(xx, 0, p.w - 1);
            double v = (p.at(0, xx, yy) + p.at(1, xx, yy) + p.at(2, xx, yy)) / 3;
            s += v, s2 += v * v, ++n;
        }
    double m = s / n;
    return std::sqrt(std::max(0.0, s2 / n - m * m));
}

Allowance allowance(const Rgb &t) {
    Allowance a;
    const double most = double(TEX_W) / NEAR_SEP;
    double d2sum = 0;
    long d2n = 0;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < t.h; ++y) {
            const float *row = &t.c[k][size_t(y) * size_t(t.w)];
            for (int x = 0; x < t.w; ++x) {
                d2sum += std::fabs(row[(x + t.w - 1) % t.w] - 2 * row[x] + row[(x + 1) % t.w]);
                ++d2n;
            }
            // Squeezes from none to the nearest plane's, at quarter-texel phases.
            for (int step = 0; step <= 24; ++step) {
                const double r = 1 + (most - 1) * step / 24;
                for (double phase = 0; phase < 1; phase += 0.25)
                    for (int i = 0; i * r < t.w; ++i) {
                        double p = phase + i * r;
                        double d2 = catmull_rom(row, t.w, p - r) - 2 * catmull_rom(row, t.w, p) +
                                    catmull_rom(row, t.w, p + r);
                        a.d2max[k] = std::max(a.d2max[k], std::fabs(d2));
                        // And the copy a renderer makes by picking whole texels.
                        auto pick = [&](double q) {
                            return double(row[((int(std::floor(q)) % t.w) + t.w) % t.w]);
                        };
                        a.picked[k] = std::max(a.picked[k], std::fabs(d2));
                        a.picked[k] = std::max(a.picked[k],
                                               std::fabs(pick(p - r) - 2 * pick(p) + pick(p + r)));
                    }
            }
        }
    a.d2mean = d2sum / double(d2n);
    std::vector<double> c;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) c.push_back(contrast(t, x, y, true));
    a.contrast = median(c);
    for (double v : c) a.ghosted += v < a.contrast / 2;
    a.ghosted *= 100.0 / double(c.size());
    return a;
}

struct Fidelity {
    double impossible = 0, picked = 0, roughness = 0, ghosted = 0;
};

// fidelity: the three measures over the map's columns of picture p (the map
// stands TEX_W / 2 from the left in every generator's picture).
Fidelity fidelity(const Rgb &p, const Allowance &a) {
    Fidelity f;
    long n = 0, bad = 0, unpicked = 0, low = 0;
    double d2sum = 0;
    const int from = TEX_W / 2 + 2, to = std::min(p.w - 2, TEX_W / 2 + MAP_W - 2);
    for (int y = 2; y < p.h - 2; ++y)
        for (int x = from; x < to; ++x) {
            bool impossible = false, unpickable = false;
            for (int k = 0; k < 3; ++k) {
                double d2 = std::fabs(p.at(k, x - 1, y) - 2 * p.at(k, x, y) + p.at(k, x + 1, y));
                d2sum += d2;
                if (d2 > a.d2max[k] + FID_TOLERANCE) impossible = true;
                if (d2 > a.picked[k] + FID_TOLERANCE) unpickable = true;
            }
            bad += impossible;
            unpicked += unpickable;
            low += contrast(p, x, y, false) < a.contrast / 2;
            ++n;
        }
    f.impossible = 100.0 * double(bad) / double(n);
    f.picked = 100.0 * double(unpicked) / double(n);
    f.roughness = d2sum / (3.0 * double(n)) / a.d2mean;
    f.ghosted = 100.0 * double(low) / double(n);
    return f;
}

void fidelity_table(const std::string &dir, char **gens, int count) {
    std::printf("%-6s %-11s %-14s %11s %8s %7s %9s\n", "tex", "map", "generator", "impossible%",
                "picked%", "rough", "ghosted%");
    for (const char *tex : TEXTURES) {
        Rgb t = read_planes(dir + "/" + tex + ".ppm");
        Allowance a = allowance(t);
        // The texture as it is, for scale.
        std::printf("%-6s %-11s %-14s %11s %8s %7s %9.3f   (d2 at most %.0f, picked %.0f, "
                    "contrast %.1f)\n",
                    tex, "-", "texture", "-", "-", "1", a.ghosted,
                    std::max({a.d2max[0], a.d2max[1], a.d2max[2]}),
                    std::max({a.picked[0], a.picked[1], a.picked[2]}), a.contrast);
        for (const char *map : FIDELITY_MAPS)
            for (int g = 0; g < count; ++g) {
                Fidelity f =
                    fidelity(read_planes(dir + "/" + gens[g] + "/" + tex + "-" + map + ".pnm"), a);
                std::printf("%-6s %-11s %-14s %11.3f %8.3f %7.3f %9.3f\n", tex, map, gens[g],
                            f.impossible, f.picked, f.roughness, f.ghosted);
                std::fflush(stdout);
            }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "maps")) {
        make_all(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 12345);
        return 0;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "score")) {
        std::string dir = argv[2];
        std::printf("%-11s %-14s %9s %9s %9s %9s %8s %8s %6s\n", "map", "generator", "mean",
                    "near-edge", "step-seen", "step-all", "echoes%", "ramp-bad", "offset");
        std::vector<Calibration> cal;
        for (int g = 3; g < argc; ++g) cal.push_back(calibrate(dir + "/" + argv[g]));
        for (const char *map : MAPS)
            for (int g = 3; g < argc; ++g) {
                std::string gd = dir + "/" + argv[g];
                Score s = score(map, read_pnm(gd + "/" + map + ".pnm"), cal[size_t(g - 3)]);
                char bad[16] = "-";
                if (s.failing >= 0) std::snprintf(bad, sizeof bad, "%d", s.failing);
                // QUALITY_DIGITS=N: the errors to N decimals, for ratios of
                // small errors.
                const char *digits = getenv("QUALITY_DIGITS");
                int d = digits ? std::clamp(std::atoi(digits), 0, 6) : 2;
                std::printf("%-11s %-14s %9.*f %9.*f %9.*f %9.*f %8.3f %8s %6d\n", map, argv[g], d,
                            s.mean, d, s.near, d, s.step_seen, d, s.step_all, s.echoes, bad,
                            s.offset);
                std::fflush(stdout);
            }
        return 0;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "reveal")) {
        std::printf("%-11s %-14s %9s %7s %7s %10s\n", "map", "generator", "within2px", "far",
                    "near", "time");
        for (int g = 3; g < argc; ++g) reveal_score(argv[2], argv[g]);
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "textures")) {
        make_textures(argv[2]);
        return 0;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "fidelity")) {
        fidelity_table(argv[2], argv + 3, argc - 3);
        return 0;
    }
    if (argc == 5 && !std::strcmp(argv[1], "show")) {
        // show GENERATOR_DIR MAP OUT.pgm: the decoded depth as a picture.
        std::string gd = argv[2];
        Calibration cal = calibrate(gd);
        Decoded d = decode(read_pnm(gd + "/" + argv[3] + ".pnm"));
        std::vector<uint8_t> px(d.s.size());
        for (size_t i = 0; i < px.size(); ++i) {
            double v = cal.depth(d.s[i]);
            px[i] = std::isnan(v) ? 0 : uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
        write_pgm(argv[4], d.w, d.h, px);
        return 0;
    }
    std::fprintf(stderr, "usage: stereo-quality maps DIR | score DIR GENERATOR... | show "
                         "GENERATOR_DIR MAP OUT.pgm | textures DIR | fidelity DIR GENERATOR...\n");
    return 2;
}
