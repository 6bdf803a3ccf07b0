#include "fine/reveal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int WIN_X = 3, WIN_Y = 2; // window half-sizes of the match
constexpr int PROBE_ROWS = 16;      // every so many rows looked at for the repeats
constexpr int SIDE = 3;             // a match is a dip: SIDE pixels either side cost more
constexpr double MATCH_RATIO = 0.3; // a match costs at most this share of the pixel's mean
constexpr double LOOSE_RATIO = 0.6, LOOSE_DIP = 0.2; // once the range is known, within it
constexpr double DIP = 0.5;         // and its sides at least this much of the way to it
constexpr double MATCHED_MIN = 0.2; // the share of pixels that must match
// and of the pixels of the rows first looked at, clearly: a steep surface
// matches few of them over a whole window, a picture that is no stereogram
// next to none
constexpr double PROBE_MATCHED_MIN = 0.1;
constexpr double SIGNIFICANT = 0.005; // the share of the separations found that makes one real
constexpr double ANCHOR_SHARE = 0.01; // and this, a separation that one link may show
constexpr double CHAIN_SHARE = 0.5;   // a stretch this strong below chains of links wins
constexpr double EDGE_SHARE = 0.002;  // separations rarer than this within a pixel are noise
constexpr double CLAIM_RATIO = 2, CLAIM_SLACK = 1; // see unique_partners
constexpr double SLOPE_GAP = 0.75;                 // see the depth's filling in fine_reveal
constexpr double FLAT_LEVELS = 12;                 // see exact_narrow
constexpr float INF = 1e30f;

// Grey: a value a pixel, the sum of the three channels.
struct Grey {
    int w = 0, h = 0;
    std::vector<float> v;
    const float *row(int y) const { return v.data() + size_t(y) * size_t(w); }
};

Grey raw_grey(const RevealPicture &pic) {
    Grey g;
    g.w = pic.width, g.h = pic.height;
    g.v.resize(size_t(g.w) * size_t(g.h));
    const uint8_t *p = pic.rgb;
    for (float &x : g.v) x = float(p[0] + p[1] + p[2]), p += 3;
    return g;
}

Grey grey_of(const RevealPicture &pic) {
    Grey g = raw_grey(pic);
    // Softened along the rows, so that a copy drawn half a pixel along
    // matches nearly as well as a whole pixel's.
    std::vector<float> row(size_t(g.w));
    for (int y = 0; y < g.h; ++y) {
        float *r = g.v.data() + size_t(y) * size_t(g.w);
        std::copy(r, r + g.w, row.begin());
        for (int x = 1; x + 1 < g.w; ++x)
            r[x] = 0.25f * (row[size_t(x) - 1] + row[size_t(x) + 1]) + 0.5f * row[size_t(x)];
    }
    return g;
}

// Match: for each pixel of some rows, the separation whose two points match
// best, between pixels; its cost and the mean cost of all separations tried.
struct Match {
    std::vector<float> sep, best, mean, side; // side: the lower cost SIDE pixels away
};

// match_rows: the pixels of rows (ascending) against separations smin..smax.
// A pair's cost is the mean difference over a window of pairs (a, a + s)
// centred on x: the autocorrelation of the rows, pixel by pixel.
Match match_rows(const Grey &g, const std::vector<int> &rows, int smin, int smax) {
    const int w = g.w, h = g.h, nr = int(rows.size());
    const size_t n = size_t(nr) * size_t(w);
    // The rows whose costs the windows need, and where each one's is kept.
    std::vector<int> slot(size_t(h), -1), need;
    for (int y : rows)
        for (int yy = std::max(0, y - WIN_Y); yy <= std::min(h - 1, y + WIN_Y); ++yy)
            if (slot[size_t(yy)] < 0) slot[size_t(yy)] = int(need.size()), need.push_back(yy);
    std::vector<float> rowcost(need.size() * size_t(w)), prefix(size_t(w) + 1);
    // The costs of separations s - SIDE .. s + SIDE, in turn.
    std::vector<float> planes[2 * SIDE + 1];
    for (auto &p : planes) p.assign(n, INF);
    std::vector<float> best(n, INF), lo(n, INF), hi(n, INF), side(n, 0), sum(n, 0), arg(n, NAN);
    std::vector<uint16_t> tried(n, 0);

    auto costs = [&](int s, std::vector<float> &c) {
        std::fill(c.begin(), c.end(), INF);
        if (s < 1 || s >= w) return;
        const int back = WIN_X + (s + 1) / 2, ahead = WIN_X - s / 2;
        const float inv = 1.0f / float(2 * WIN_X + 1 + (s & 1));
        const int x0 = back, x1 = w - 1 - s - ahead; // the x whose pairs all fit
        for (size_t k = 0; k < need.size(); ++k) {
            const float *r = g.row(need[k]);
            float *out = &rowcost[k * size_t(w)];
            prefix[0] = 0;
            for (int a = 0; a + s < w; ++a)
                prefix[size_t(a) + 1] = prefix[size_t(a)] + std::fabs(r[a] - r[a + s]);
            for (int x = x0; x <= x1; ++x)
                out[x] = (prefix[size_t(x + ahead) + 1] - prefix[size_t(x - back)]) * inv;
        }
        if (x0 > x1) return;
        for (int i = 0; i < nr; ++i) {
            const int y = rows[size_t(i)];
            const int ya = std::max(0, y - WIN_Y), yb = std::min(h - 1, y + WIN_Y);
            float *out = &c[size_t(i) * size_t(w)];
            for (int x = x0; x <= x1; ++x) out[x] = 0;
            for (int yy = ya; yy <= yb; ++yy) {
                const float *in = &rowcost[size_t(slot[size_t(yy)]) * size_t(w)];
                for (int x = x0; x <= x1; ++x) out[x] += in[x];
            }
            const float k = 1.0f / float(yb - ya + 1);
            for (int x = x0; x <= x1; ++x) out[x] *= k;
        }
    };
    for (int k = 0; k < 2 * SIDE; ++k) costs(smin - SIDE + k, planes[k]);
    for (int s = smin; s <= smax; ++s) {
        costs(s + SIDE, planes[2 * SIDE]);
        const float *c = planes[SIDE].data(), *cl = planes[SIDE - 1].data(),
                    *ch = planes[SIDE + 1].data(), *fl = planes[0].data(),
                    *fh = planes[2 * SIDE].data();
        const float fs = float(s);
        for (size_t i = 0; i < n; ++i) {
            const float v = c[i];
            if (v >= INF) continue;
            sum[i] += v, ++tried[i];
            // A clear match holds against one at twice its separation, which
            // two links in a row give: drawn half a pixel along, each of them
            // may match less well than the two together.
            if (v < best[i] &&
                (fs <= arg[i] + 2 || best[i] * float(tried[i]) > float(MATCH_RATIO) * sum[i]))
                best[i] = v, lo[i] = cl[i], hi[i] = ch[i], side[i] = std::min(fl[i], fh[i]),
                arg[i] = fs;
        }
        std::rotate(planes, planes + 1, planes + 2 * SIDE + 1);
    }
    Match m;
    m.sep.resize(n), m.best = best, m.mean.resize(n), m.side = side;
    for (size_t i = 0; i < n; ++i) {
        m.mean[i] = tried[i] ? sum[i] / float(tried[i]) : INF;
        float s = arg[i];
        // Near the picture's sides the wider separations do not fit: a best
        // one beside them is only the last one tried, not a dip.
        if (lo[i] >= INF || hi[i] >= INF) s = NAN;
        if (!std::isnan(s)) {
            const double den = double(lo[i]) - 2.0 * best[i] + hi[i];
            if (den > 0) s += float(std::clamp((double(lo[i]) - hi[i]) / (2 * den), -0.5, 0.5));
        }
        m.sep[i] = s;
    }
    return m;
}

// matched: whether a pixel's best match stands out from its other ones, and
// is a dip of its own, not a slope: a smooth picture matches itself a few
// pixels along as well as anywhere.
bool matched(const Match &m, size_t i, double ratio = MATCH_RATIO, double dip = DIP) {
    const float b = m.best[i], mean = m.mean[i];
    return !std::isnan(m.sep[i]) && mean < INF && mean > 0 && b <= ratio * mean &&
           m.side[i] >= b + dip * (mean - b);
}

// exact_narrow: a surface narrower than the window, a ridge, loses to the
// surface behind it when the renderer has copied the ridge's pixels along
// the links of both: they match the far separation as well as their own,
// and the window's other pixels only the far one. So where a column of
// 2 WIN_Y + 1 pairs, unsoftened, are the very same pixels at a nearer
// separation than the one found, the nearest such separation is taken, but
// only over a run of at most WIN_X pixels: copies along chains of links
// beside steps make such runs too, a little wider. Flat columns match
// anywhere, and are left out.
void exact_narrow(const Grey &raw, int smin, int smax, bool cross_eyed, std::vector<float> *sep) {
    const int w = raw.w, h = raw.h;
    const size_t n = size_t(w) * size_t(h);
    if (h < 2 * WIN_Y + 1 || smin > smax) return;
    std::vector<uint8_t> busy(n, 0); // 1: the column has grain enough
    for (int y = WIN_Y; y + WIN_Y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float lo = INF, hi = -INF;
            for (int yy = y - WIN_Y; yy <= y + WIN_Y; ++yy) {
                const float v = raw.row(yy)[x];
                lo = std::min(lo, v), hi = std::max(hi, v);
            }
            busy[size_t(y) * size_t(w) + size_t(x)] = hi - lo >= float(FLAT_LEVELS);
        }
    std::vector<float> exact(n, NAN), diff(n), column(static_cast<size_t>(w));
    for (int k = 0; k <= smax - smin; ++k) {
        // Nearest first: the narrowest wall-eyed, the widest cross-eyed.
        const int s = cross_eyed ? smax - k : smin + k;
        if (s < 1 || s >= w) continue;
        for (int y = 0; y < h; ++y) {
            const float *r = raw.row(y);
            float *d = &diff[size_t(y) * size_t(w)];
            for (int a = 0; a + s < w; ++a) d[a] = std::fabs(r[a] - r[a + s]);
        }
        // The pair centred on x, or for an odd separation both pairs half
        // a pixel either side of it.
        const int x0 = (s + 1) / 2, x1 = w - 1 - s / 2 - 1;
        for (int y = WIN_Y; y + WIN_Y < h; ++y) {
            std::fill(column.begin(), column.end(), 0.0f);
            for (int yy = y - WIN_Y; yy <= y + WIN_Y; ++yy) {
                const float *d = &diff[size_t(yy) * size_t(w)];
                for (int x = x0; x <= x1; ++x)
                    column[size_t(x)] += d[x - (s + 1) / 2] + d[x - s / 2];
            }
            for (int x = x0; x <= x1; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (column[size_t(x)] == 0 && std::isnan(exact[i]) &&
                    busy[size_t(y) * size_t(w) + size_t(x - (s + 1) / 2)])
                    exact[i] = float(s);
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        float *sp = sep->data() + size_t(y) * size_t(w);
        const float *e = &exact[size_t(y) * size_t(w)];
        auto nearer = [&](int x) {
            return !std::isnan(e[x]) &&
                   (std::isnan(sp[x]) || (cross_eyed ? e[x] > sp[x] + 1 : e[x] < sp[x] - 1));
        };
        for (int x = 0; x < w;) {
            if (!nearer(x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < w && nearer(end) && std::fabs(e[end] - e[x]) <= 1) ++end;
            if (end - x <= WIN_X)
                for (int k = x; k < end; ++k) sp[k] = e[k];
            x = end;
        }
    }
}

// unique_partners: a pixel shows one point of the surface to each eye, so a
// pixel that two matches claim as a partner belongs to the better one. A
// surface slanting away is seen by one eye at a slant, and lets matches a
// pixel apart share a partner: the worse one is dropped only when it costs
// CLAIM_RATIO times the better one. What this drops is mostly the false
// matches beside a step, where one eye's view is hidden.
void unique_partners(const Match &m, int w, int h, std::vector<float> *sep) {
    std::vector<float> left(static_cast<size_t>(w)), right(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        float *s = sep->data() + size_t(y) * size_t(w);
        const float *cost = m.best.data() + size_t(y) * size_t(w);
        std::fill(left.begin(), left.end(), INF);
        std::fill(right.begin(), right.end(), INF);
        auto partners = [&](int x, int *a, int *b) {
            *a = std::clamp(int(std::lround(float(x) - s[x] / 2)), 0, w - 1);
            *b = std::clamp(int(std::lround(float(x) + s[x] / 2)), 0, w - 1);
        };
        for (int x = 0; x < w; ++x) {
            if (std::isnan(s[x])) continue;
            int a, b;
            partners(x, &a, &b);
            left[size_t(a)] = std::min(left[size_t(a)], cost[x]);
            right[size_t(b)] = std::min(right[size_t(b)], cost[x]);
        }
        for (int x = 0; x < w; ++x) {
            if (std::isnan(s[x])) continue;
            int a, b;
            partners(x, &a, &b);
            const float c = cost[x] - float(CLAIM_SLACK);
            if (c > float(CLAIM_RATIO) * left[size_t(a)] ||
                c > float(CLAIM_RATIO) * right[size_t(b)])
                s[x] = NAN;
        }
    }
}

// ends: the separations of the farthest and nearest surfaces: at either end
// the first separation with EDGE_SHARE of all of them within a pixel of it,
// and the median of that pixel's worth. A plain share of the sorted values
// would take a few mismatches beyond a flat box as its end, and one inside
// the box's spread would leave the box short of the nearest depth; a drawing
// again from the depth (a swap) would flatten the box by as much each time.
void ends(std::vector<float> s, double *lo, double *hi) {
    std::sort(s.begin(), s.end());
    const auto n = long(s.size()), need = std::max(2L, long(double(n) * EDGE_SHARE));
    const auto first = s.begin(), last = s.end();
    long a = 0, b = n - 1, a1 = n, b0 = 0;
    for (; a + need < n; ++a)
        if ((a1 = std::upper_bound(first + a, last, s[size_t(a)] + 1.0f) - first) >= a + need)
            break;
    for (; b > need; --b)
        if (b - (b0 = std::lower_bound(first, first + b, s[size_t(b)] - 1.0f) - first) >= need)
            break;
    *lo = s[size_t(std::min(n - 1, (a + a1) / 2))];
    *hi = s[size_t(std::max(0L, (b0 + b) / 2))];
}

// span: from the separations found along a few rows, those of the picture's
// surfaces: the commonest one (returned; 0 when none) and the widest stretch
// lo..hi around it where every separation is more than half the widest.
// Two links in a row match too, as their sum or their difference; with
// every separation above half the widest, sums fall above the stretch and
// differences below it.
double span(const std::vector<float> &found, int w, double *lo, double *hi) {
    std::vector<double> count(size_t(w) + 2, 0), smooth(size_t(w) + 2, 0);
    for (float f : found) count[size_t(std::lround(f))] += 1;
    for (size_t s = 1; s + 1 < count.size(); ++s)
        smooth[s] = (count[s - 1] + count[s] + count[s + 1]) / 3;
    const double some = SIGNIFICANT * double(found.size());
    // stretch: the stretch around mode, and its mass.
    auto stretch = [&](int mode, int *lo, int *hi) {
        double best_mass = 0;
        for (int a = REVEAL_SEP_MIN; a <= mode; ++a) {
            // Two links' sums lie at 2a and up, spread by a pixel or two.
            const int top = 2 * a - 3;
            if (smooth[size_t(a)] < some || mode > top) continue;
            int b = mode;
            for (int s = mode; s <= top && s <= w; ++s)
                if (smooth[size_t(s)] >= some) b = s;
            double mass = 0;
            for (int s = a; s <= b; ++s) mass += count[size_t(s)];
            if (mass > best_mass) best_mass = mass, *lo = a, *hi = b;
        }
        return best_mass;
    };
    const int mode = int(std::max_element(count.begin(), count.end()) - count.begin());
    int a = 0, b = 0;
    const double mass = stretch(mode, &a, &b);
    if (mass <= 0) return 0;
    *lo = a, *hi = b;
    // A steep surface may match chains of links better than one link, at
    // three or four times the true separations: a stretch at half those or
    // less, nearly as strong, is the one that shows the surface.
    int first = REVEAL_SEP_MIN;
    while (2 * first + 3 <= a && smooth[size_t(first)] < ANCHOR_SHARE * double(found.size()))
        ++first;
    if (2 * first + 3 > a) return mode;
    const int lower =
        int(std::max_element(count.begin() + first, count.begin() + 2 * first) - count.begin());
    int la = 0, lb = 0;
    if (stretch(lower, &la, &lb) < CHAIN_SHARE * mass || 2 * la + 3 > a) return mode;
    *lo = la, *hi = lb;
    return lower;
}

} // namespace

double reveal_depth(double s, double far, double near) {
    if (far < near) return 1 - reveal_depth(s, near, far); // cross-eyed: the nearest repeat widest
    if (far - near < 1e-6) return 0;
    // s = far * 2(1 - mu z) / (2 - mu z), with mu such that z = 1 gives near.
    const double r = near / far, mu = (2 - 2 * r) / (2 - r);
    const double z = 2 * (far - s) / (mu * (2 * far - s));
    return std::clamp(z, 0.0, 1.0);
}

RevealResult fine_reveal(const RevealPicture &pic, bool cross_eyed) {
    RevealResult res;
    res.width = pic.width, res.height = pic.height;
    if (pic.width < 2 * REVEAL_SEP_MIN + 2 * WIN_X + 2 || pic.height < 1) {
        res.status = REVEAL_TOO_SMALL;
        return res;
    }
    const Grey g = grey_of(pic);
    const int w = g.w, h = g.h;

    // The repeats along a few rows, against every separation.
    std::vector<int> rows;
    for (int y = PROBE_ROWS / 2; y < h; y += PROBE_ROWS) rows.push_back(y);
    if (rows.empty()) rows.push_back(h / 2);
    Match probe = match_rows(g, rows, REVEAL_SEP_MIN, w / 2);
    std::vector<float> found;
    for (size_t i = 0; i < probe.sep.size(); ++i)
        if (matched(probe, i)) found.push_back(probe.sep[i]);
    if (double(found.size()) < PROBE_MATCHED_MIN * double(probe.sep.size())) return res;
    double lo, hi;
    res.repeat = span(found, w, &lo, &hi);
    if (res.repeat <= 0) return res;

    // Every pixel, against that range and a little more.
    rows.resize(size_t(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = y;
    Match all = match_rows(g, rows, std::max(2, int(std::floor(lo)) - 3),
                           std::min(w - 1, int(std::ceil(hi)) + 3));
    const size_t n = size_t(w) * size_t(h);
    res.separation.assign(n, NAN);
    found.clear();
    for (size_t i = 0; i < n; ++i)
        if (matched(all, i, LOOSE_RATIO, LOOSE_DIP)) res.separation[i] = all.sep[i];
    unique_partners(all, w, h, &res.separation);
    // Ridges narrower than the window, nearer than the far plane: down to
    // half its separation, where chains of links begin.
    const int far_probe = int(std::lround(cross_eyed ? lo : hi));
    exact_narrow(raw_grey(pic), cross_eyed ? far_probe - 3 : std::max(2, far_probe / 2 + 2),
                 cross_eyed ? std::min(w - 1, 2 * far_probe - 2) : far_probe + 3, cross_eyed,
                 &res.separation);
    for (float v : res.separation)
        if (!std::isnan(v)) found.push_back(v);
    res.matched = double(found.size()) / double(n);
    if (res.matched < MATCHED_MIN) return res;
    ends(found, &lo, &hi);
    res.far = cross_eyed ? lo : hi;
    res.near = cross_eyed ? hi : lo;

    // Depth; a run of pixels without a match beside a step is hidden from
    // one eye, behind the farther of the surfaces beside it. One eye's view
    // hidden behind a step is half as wide as the step's separations differ;
    // a run wider than SLOPE_GAP times that is a surface too steep for the
    // window to match, and runs straight from one side to the other.
    std::vector<double> z(static_cast<size_t>(w));
    res.depth.assign(n, 0);
    for (int y = 0; y < h; ++y) {
        const float *s = &res.separation[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            z[size_t(x)] = std::isnan(s[x]) ? -1 : reveal_depth(s[x], res.far, res.near);
        for (int x0 = 0; x0 < w;) {
            if (z[size_t(x0)] >= 0) {
                ++x0;
                continue;
            }
            int x1 = x0;
            while (x1 < w && z[size_t(x1)] < 0) ++x1;
            const double a = x0 > 0 ? z[size_t(x0) - 1] : -1, b = x1 < w ? z[size_t(x1)] : -1;
            const bool slope =
                a >= 0 && b >= 0 && x1 - x0 >= SLOPE_GAP * std::fabs(s[x0 - 1] - s[x1]);
            for (int x = x0; x < x1; ++x) {
                double v = a < 0 ? b : b < 0 ? a : std::min(a, b);
                if (slope) v = a + (b - a) * double(x - x0 + 1) / double(x1 - x0 + 1);
                z[size_t(x)] = std::max(v, 0.0);
            }
            x0 = x1;
        }
        uint16_t *out = &res.depth[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x) out[x] = uint16_t(std::lround(z[size_t(x)] * 65535));
    }
    res.status = REVEAL_OK;
    return res;
}

std::vector<uint8_t> reveal_shaded(const std::vector<uint16_t> &depth, int width, int height) {
    // The relief stands a twentieth of the picture's width high; the light
    // comes from the upper left and a little from the front.
    const double rise = 0.05 * width / 65535.0;
    const double lx = -1, ly = -1, lz = 1.2, ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
        return double(depth[size_t(y) * size_t(width) + size_t(x)]) * rise;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The surface rises towards the viewer: its normal leans down the slope.
            const double dx = (at(x + 1, y) - at(x - 1, y)) / 2,
                         dy = (at(x, y + 1) - at(x, y - 1)) / 2;
            const double nx = -dx, ny = -dy, nz = 1, nl = std::sqrt(nx * nx + ny * ny + nz * nz);
            const double lit = std::max(0.0, (nx * lx + ny * ly + nz * lz) / (nl * ll));
            out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::lround(40 + 215 * lit));
        }
    return out;
}
