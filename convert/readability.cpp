#include "convert/readability.h"

#include "convert/report.h"
#include "platform/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const char *const T_UNIFORM =
    N_("warning: the texture %1$s is nearly uniform (its greys spread by %2$.1f of 255): the "
       "eyes find too little in it to match");
const char *const T_REGULAR =
    N_("warning: the texture %1$s repeats within itself every %2$d pixels: the eyes may match "
       "its copies at the wrong separation");
const char *const T_SEAMS =
    N_("warning: the left and right edges of the texture %s differ, so its seams show as "
       "lines down the picture");
const char *const T_NEAR_NARROW =
    N_("warning: the narrowest repeat is %1$.1f mm (%2$.1f pixels), too narrow for the eyes to "
       "fuse easily: use a wider texture or a smaller --depth");

constexpr double UNIFORM_SPREAD = 6;  // greys of a texture with less spread are too uniform
constexpr double REGULAR_SHARE = 0.3; // a copy within the texture this much more alike repeats
constexpr double SEAM_RATIO = 2;      // a seam this many times the widest step inside shows
constexpr double SEAM_MIN = 12;       // and at least this many greys
constexpr double NEAR_SHARE = 0.1;    // of the eyes' 63 mm: nearer repeats are hard to fuse
constexpr double EYES_MM = 63, SCREEN_DPI = 96;

// row_unlike: for each p from 1 to w - 1, adds to unlike[p] the sum of the
// differences of the row written twice at r and itself p along; in the wide
// vectors of the processor where it has them, to the same sums.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void row_unlike(const int32_t *r, int w, int64_t *unlike) {
    for (int p = 1; p < w; ++p) {
        // At most 1024 * 255000 a row: within 32 bits.
        int32_t row = 0;
        for (int x = 0; x < w; ++x) row += std::abs(r[x] - r[x + p]);
        unlike[p] += row;
    }
}

} // namespace

std::string readability(const FineTexture &tex, double near_px, double dpi, const char *texture) {
    std::string out;
    auto say = [&](const std::string &line) { out += line + "\n"; };
    const int w = tex.width, h = tex.height;
    if (w > 2 && h > 0) {
        std::vector<double> l(size_t(w) * size_t(h));
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = 0.299 * tex.rgb[3 * i] + 0.587 * tex.rgb[3 * i + 1] + 0.114 * tex.rgb[3 * i + 2];
        double mean = 0, var = 0;
        for (double v : l) mean += v;
        mean /= double(l.size());
        for (double v : l) var += (v - mean) * (v - mean);
        const double spread = std::sqrt(var / double(l.size()));
        if (spread < UNIFORM_SPREAD) {
            say(report_format(plat_message(T_UNIFORM), texture, spread));
        } else {
            // How unlike each column is the one p along, across the seam too:
            // for every p, the sum over the texture of the luma differences,
            // in thousandths of a grey. Summed exactly in integers, a row at
            // a time over the row written twice, so that the inner loop has
            // no wrap and runs many lanes at once: a wide texture's w * w * h
            // differences were most of a small job's time.
            std::vector<int64_t> unlike(size_t(w), 0);
            std::vector<int32_t> twice(size_t(w) * 2);
            for (int y = 0; y < h; ++y) {
                const uint8_t *px = tex.rgb + size_t(y) * size_t(w) * 3;
                for (int x = 0; x < w; ++x)
                    twice[size_t(x)] = twice[size_t(x + w)] =
                        299 * px[3 * x] + 587 * px[3 * x + 1] + 114 * px[3 * x + 2];
                row_unlike(twice.data(), w, unlike.data());
            }
            std::vector<double> d(size_t(w), 0);
            double all = 0;
            for (int p = 1; p < w; ++p)
                all += d[size_t(p)] = double(unlike[size_t(p)]) / 1000 / double(w) / double(h);
            all /= double(w - 1);
            // A copy of itself within the texture: a dip, not the slope a
            // smooth texture has near itself.
            for (int p = 3; p <= w / 2; ++p)
                if (d[size_t(p)] < REGULAR_SHARE * all && d[size_t(p)] < d[size_t(p) - 1] &&
                    d[size_t(p)] <= d[size_t(p) + 1]) {
                    say(report_format(plat_message(T_REGULAR), texture, p));
                    break;
                }
            // The seam against the most unlike pair of neighbouring columns
            // inside: stripes have steps as large as their seam, and hide it.
            std::vector<double> step(size_t(w), 0);
            for (int y = 0; y < h; ++y) {
                const double *r = &l[size_t(y) * size_t(w)];
                for (int x = 0; x < w; ++x) step[size_t(x)] += std::fabs(r[(x + 1) % w] - r[x]);
            }
            const double seam = step[size_t(w) - 1] / h,
                         inside = *std::max_element(step.begin(), step.end() - 1) / h;
            if (seam > SEAM_RATIO * inside && seam > SEAM_MIN)
                say(report_format(plat_message(T_SEAMS), texture));
        }
    }
    const double mm = near_px * 25.4 / (dpi > 0 ? dpi : SCREEN_DPI);
    if (mm < NEAR_SHARE * EYES_MM) say(report_format(plat_message(T_NEAR_NARROW), mm, near_px));
    return out;
}
