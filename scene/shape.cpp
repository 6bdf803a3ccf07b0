/*
 * Remaps depth values through a float copy of the map, optionally blurs that copy, and rounds it
 * back to 16 bits. The blur is a Gaussian split into a pass along rows and one along columns.
 * scene_shape does not check its settings: it divides by high - low and by gamma, so
 * scene_shape_valid has to hold first.
 */
#include "scene/shape.h"

#include <algorithm>
#include <cmath>

bool scene_shape_valid(const SceneShaping &s) {
    // Phrased as what must be true, so a NaN in any field fails.
    return s.low >= 0 && s.high <= 1 && s.low < s.high && s.gamma >= SCENE_GAMMA_MIN &&
           s.gamma <= SCENE_GAMMA_MAX && s.smooth >= 0 && s.smooth <= SCENE_SMOOTH_MAX;
}

namespace {

// blur: one pass of a Gaussian along rows (step 1) or columns (step width),
// the edge pixel standing in for what lies beyond.
void blur(std::vector<float> &v, int width, int height, bool rows, const std::vector<float> &k) {
    // k is half a symmetric kernel: k[0] the centre, k[j] the weight on either side.
    int r = int(k.size()) - 1;
    int n = rows ? width : height, lines = rows ? height : width;
    size_t step = rows ? 1 : size_t(width), next = rows ? size_t(width) : 1;
    std::vector<float> line(size_t(n) + 2 * size_t(r));
    for (int l = 0; l < lines; ++l) {
        float *p = &v[size_t(l) * next];
        // The padded copy lets the pass write back into v without reading values already blurred.
        for (int i = -r; i < n + r; ++i)
            line[size_t(i + r)] = p[size_t(std::clamp(i, 0, n - 1)) * step];
        for (int i = 0; i < n; ++i) {
            const float *c = &line[size_t(i + r)];
            float sum = k[0] * c[0];
            for (int j = 1; j <= r; ++j) sum += k[size_t(j)] * (c[j] + c[-j]);
            p[size_t(i) * step] = sum;
        }
    }
}

} // namespace

void scene_shape(SceneMap *map, const SceneShaping &s) {
    std::vector<float> v(map->z.size());
    for (size_t i = 0; i < v.size(); ++i) {
        double t = map->z[i] / double(SCENE_NEAR);
        if (s.invert) t = 1 - t;
        // With low 0.2 and high 0.6, depth 0.5 becomes 0.75.
        t = std::clamp((t - s.low) / (s.high - s.low), 0.0, 1.0);
        if (s.gamma != 1) t = std::pow(t, 1 / s.gamma);
        v[i] = float(t);
    }
    if (s.smooth > 0 && !v.empty()) {
        // The kernel is cut at three deviations: smooth 1.5 gives r = 5.
        int r = int(std::ceil(3 * s.smooth));
        std::vector<float> k(size_t(r) + 1);
        double sum = 0;
        for (int j = 0; j <= r; ++j) {
            k[size_t(j)] = float(std::exp(-0.5 * j * j / (s.smooth * s.smooth)));
            // Side weights count twice, so after the division a flat area keeps its depth.
            sum += j ? 2 * k[size_t(j)] : k[size_t(j)];
        }
        for (float &x : k) x = float(x / sum);
        blur(v, map->width, map->height, true, k);
        blur(v, map->width, map->height, false, k);
    }
    for (size_t i = 0; i < v.size(); ++i)
        map->z[i] = uint16_t(std::lround(std::clamp(double(v[i]), 0.0, 1.0) * SCENE_NEAR));
}
