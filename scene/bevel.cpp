// Letters raised with rounded shoulders, from a coverage picture drawn by
// whoever has the fonts: the batch tool through FreeType, the page its own.
#include "scene/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// edt_line: squared distances along one line to the nearest zero of f
// (f holds 0 or a large number), the lower envelope of parabolas. Every line
// holds a zero at both ends.
void edt_line(const float *f, int n, float *d, std::vector<int> &v, std::vector<double> &z) {
    v.resize(size_t(n));
    z.resize(size_t(n) + 1);
    size_t k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    auto cross = [&](int q, int p) {
        return ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / (2.0 * (q - p));
    };
    for (int q = 1; q < n; ++q) {
        double s = cross(q, v[k]);
        while (s <= z[k]) s = cross(q, v[--k]);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        int p = v[k];
        d[q] = float(double(q - p) * (q - p) + f[p]);
    }
}

// inner_distance: for each pixel of the mask, its distance to the nearest
// pixel outside, pixel centre to pixel centre; 0 outside.
std::vector<float> inner_distance(const std::vector<uint8_t> &mask, int w, int h) {
    const float far = 1e20f;
    // A ring of outside pixels round the map, so that a letter cut by the
    // edge still slopes there.
    int W = w + 2, H = h + 2;
    std::vector<float> g(size_t(W) * size_t(H), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[size_t(y + 1) * size_t(W) + size_t(x + 1)] =
                mask[size_t(y) * size_t(w) + size_t(x)] ? far : 0;
    std::vector<float> f(size_t(std::max(W, H))), d(f.size());
    std::vector<int> v;
    std::vector<double> z;
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) f[size_t(y)] = g[size_t(y) * size_t(W) + size_t(x)];
        edt_line(f.data(), H, d.data(), v, z);
        for (int y = 0; y < H; ++y) g[size_t(y) * size_t(W) + size_t(x)] = d[size_t(y)];
    }
    for (int y = 0; y < H; ++y) {
        float *row = &g[size_t(y) * size_t(W)];
        edt_line(row, W, d.data(), v, z);
        std::copy(d.begin(), d.begin() + W, row);
    }
    std::vector<float> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] =
                std::sqrt(g[size_t(y + 1) * size_t(W) + size_t(x + 1)]);
    return out;
}

} // namespace

bool scene_bevel(const uint8_t *coverage, int width, int height, int bevel_px, SceneMap *out) {
    *out = SceneMap();
    size_t n = size_t(width) * size_t(height);
    std::vector<uint8_t> mask(n);
    for (size_t i = 0; i < n; ++i) mask[i] = coverage[i] >= 128;
    std::vector<float> dist = inner_distance(mask, width, height);
    // Distance from the letter's edge, which lies half a pixel outside the
    // last pixel in.
    float thickest = 0;
    for (float &d : dist) {
        if (d > 0) d -= 0.5f;
        thickest = std::max(thickest, d);
    }
    if (thickest <= 0) return false;
    double bevel = bevel_px >= 0 ? bevel_px : std::max(1.0, SCENE_BEVEL_SHARE * thickest);
    out->width = width;
    out->height = height;
    out->z.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!mask[i]) continue;
        double t = bevel > 0 ? std::min(1.0, dist[i] / bevel) : 1;
        // A quarter circle: steep at the foot, level at the crest.
        double h = std::sqrt(std::max(0.0, 1 - (1 - t) * (1 - t)));
        out->z[i] = uint16_t(std::max(1L, std::lround(h * SCENE_NEAR)));
    }
    return true;
}
