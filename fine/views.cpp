#include "fine/views.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Neighbouring points more than this much of the depth range apart are two
// surfaces, as the fine renderer takes them: no slope is drawn between them.
constexpr double STEP = 1.0 / 8;

double separation(double z, double far, double mu) {
    return far * 2 * (1 - mu * z) / (2 - mu * z);
}

// eye: one eye's view into out (width * height * 3 bytes); side -1 for the
// left eye, +1 for the right.
void eye(const ViewScene &s, double far, double mu, double side, uint8_t *out) {
    const int w = s.width;
    std::vector<double> p(static_cast<size_t>(w)), z(static_cast<size_t>(w));
    std::vector<float> zbuf(static_cast<size_t>(w));
    for (int y = 0; y < s.height; ++y) {
        const uint16_t *zr = s.z + size_t(y) * size_t(w);
        const uint8_t *src = s.rgb + size_t(y) * size_t(w) * 3;
        uint8_t *dst = out + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            z[size_t(x)] = zr[x] / 65535.0;
            p[size_t(x)] = x + 0.5 + side * view_disparity(z[size_t(x)], far, mu) / 2;
        }
        std::fill(zbuf.begin(), zbuf.end(), -1.0f);
        // put: pixel c shows the point t of the way from map point x to x + 1,
        // unless a nearer one is there already.
        auto put = [&](int c, int x, double t) {
            if (c < 0 || c >= w) return;
            const int x1 = std::min(x + 1, w - 1);
            const float zz = float(z[size_t(x)] + t * (z[size_t(x1)] - z[size_t(x)]));
            if (zz <= zbuf[size_t(c)]) return;
            zbuf[size_t(c)] = zz;
            for (int k = 0; k < 3; ++k)
                dst[3 * c + k] =
                    uint8_t(std::lround(src[3 * x + k] + t * (src[3 * x1 + k] - src[3 * x + k])));
        };
        for (int x = 0; x < w; ++x) {
            put(int(std::floor(p[size_t(x)])), x, 0);
            if (x + 1 == w || std::fabs(z[size_t(x) + 1] - z[size_t(x)]) > STEP) continue;
            const double a = p[size_t(x)], b = p[size_t(x) + 1];
            if (a == b) continue;
            const double lo = std::min(a, b), hi = std::max(a, b);
            for (int c = int(std::ceil(lo - 0.5)); c + 0.5 < hi; ++c)
                if (c + 0.5 >= lo) put(c, x, (c + 0.5 - a) / (b - a));
        }
        // What this eye sees behind a step and the other does not: the
        // farther of the two sides, carried on.
        std::vector<int> from_left(static_cast<size_t>(w), -1);
        for (int c = 0, last = -1; c < w; ++c) {
            if (zbuf[size_t(c)] >= 0) last = c;
            from_left[size_t(c)] = last;
        }
        for (int c = w - 1, next = -1; c >= 0; --c) {
            if (zbuf[size_t(c)] >= 0) {
                next = c;
                continue;
            }
            const int a = from_left[size_t(c)], b = next;
            const int from = a < 0 ? b : b < 0 ? a : zbuf[size_t(a)] <= zbuf[size_t(b)] ? a : b;
            for (int k = 0; k < 3; ++k) dst[3 * c + k] = from < 0 ? 0 : dst[3 * from + k];
        }
    }
}

double linear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t encoded(double c) {
    c = std::clamp(c, 0.0, 1.0);
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(c * 255));
}

} // namespace

double view_disparity(double z, double far, double mu) {
    return separation(z, far, mu) - separation(1, far, mu);
}

double view_mu(double far, double near) {
    const double r = std::min(far, near) / std::max(far, near);
    return (2 - 2 * r) / (2 - r);
}

ViewPair view_pair(const ViewScene &scene, double far, double mu) {
    ViewPair v;
    v.width = scene.width, v.height = scene.height;
    const size_t n = size_t(scene.width) * size_t(scene.height) * 3;
    v.left.assign(n, 0), v.right.assign(n, 0);
    if (!n) return v;
    eye(scene, far, mu, -1, v.left.data());
    eye(scene, far, mu, +1, v.right.data());
    return v;
}

std::vector<uint8_t> view_anaglyph(const ViewPair &views) {
    // Dubois's red and cyan matrices: the left eye's view through the red
    // filter, the right eye's through the cyan one, as close as a least-squares
    // fit to each eye seeing its own view in colour.
    static const double L[3][3] = {
        {0.456, 0.500, 0.176}, {-0.040, -0.038, -0.016}, {-0.015, -0.021, -0.005}};
    static const double R[3][3] = {
        {-0.043, -0.088, -0.002}, {0.378, 0.734, -0.018}, {-0.072, -0.113, 1.226}};
    double lin[256];
    for (int i = 0; i < 256; ++i) lin[i] = linear(uint8_t(i));
    std::vector<uint8_t> out(views.left.size());
    for (size_t i = 0; i + 2 < out.size(); i += 3) {
        const uint8_t *l = &views.left[i], *r = &views.right[i];
        for (int k = 0; k < 3; ++k) {
            double c = 0;
            for (int j = 0; j < 3; ++j) c += L[k][j] * lin[l[j]] + R[k][j] * lin[r[j]];
            out[i + size_t(k)] = encoded(c);
        }
    }
    return out;
}

std::vector<uint8_t> view_side_by_side(const ViewPair &views, bool cross_eyed) {
    const size_t row = size_t(views.width) * 3;
    std::vector<uint8_t> out(row * 2 * size_t(views.height));
    const std::vector<uint8_t> &first = cross_eyed ? views.right : views.left,
                               &second = cross_eyed ? views.left : views.right;
    for (size_t y = 0; y < size_t(views.height); ++y) {
        std::copy_n(&first[y * row], row, &out[2 * y * row]);
        std::copy_n(&second[y * row], row, &out[2 * y * row + row]);
    }
    return out;
}
