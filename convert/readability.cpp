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

// row_unlike: for each p from 1 to last, adds to unlike[p] the sum of the
// differences of the row written twice at r and itself p along; in the wide
// vectors of the processor where it has them, to the same sums.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void row_unlike(const int32_t *r, int w, int last, int64_t *unlike) {
    for (int p = 1; p <= last; ++p) {
        // At most 1024 * 255000 a row: within 32 bits.
        int32_t row = 0;
        for (int x = 0; x < w; ++x) row += std::abs(r[x] - r[x + p]);
        unlike[p] += row;
    }
}

// luma_row: row y of the texture's greys in thousandths (0.299 r + 0.587 g +
// 0.114 b, exactly), written twice over, at twice.
void luma_row(const FineTexture &tex, int y, int32_t *twice) {
    const int w = tex.width;
    const uint8_t *px = tex.rgb + size_t(y) * size_t(w) * 3;
    for (int x = 0; x < w; ++x)
        twice[x] = twice[x + w] = 299 * px[3 * x] + 587 * px[3 * x + 1] + 114 * px[3 * x + 2];
}

} // namespace

std::string readability(const FineTexture &tex, double near_px, double dpi, const char *texture) {
    std::string out;
    auto say = [&](const std::string &line) { out += line + "\n"; };
    const int w = tex.width, h = tex.height;
    if (w > 2 && h > 0) {
        // The greys' spread, and each column's steps to the next across the
        // seam too, summed exactly in integers (thousandths of a grey) a row
        // at a time, so that no copy of the whole texture is made.
        std::vector<int32_t> twice(size_t(w) * 2);
        std::vector<int64_t> step(size_t(w), 0);
        int64_t sum = 0;
        __int128 squares = 0;
        for (int y = 0; y < h; ++y) {
            luma_row(tex, y, twice.data());
            int64_t row = 0, row_squares = 0; // at most 1024 * 255000^2 a row
            for (int x = 0; x < w; ++x) {
                const int64_t v = twice[size_t(x)];
                row += v, row_squares += v * v;
                step[size_t(x)] += std::abs(twice[size_t(x) + 1] - twice[size_t(x)]);
            }
            sum += row, squares += row_squares;
        }
        const double n = double(w) * double(h);
        const double spread =
            std::sqrt(double(squares * __int128(n) - __int128(sum) * sum) / (n * n)) / 1000;
        if (spread < UNIFORM_SPREAD) {
            say(report_format(plat_message(T_UNIFORM), texture, spread));
        } else {
            // How unlike each column is the one p along, across the seam too:
            // for every p, the sum over the texture of the luma differences,
            // in thousandths of a grey. Summed exactly in integers, a row at
            // a time over the row written twice, so that the inner loop has
            // no wrap and runs many lanes at once: a wide texture's w * w * h
            // differences were most of a small job's time. Column x against
            // x + p is column x + p against x + w, so p and w - p sum the
            // same pairs: half the shifts are worked out, the rest mirrored.
            std::vector<int64_t> unlike(size_t(w), 0);
            const int half = w / 2;
            for (int y = 0; y < h; ++y) {
                luma_row(tex, y, twice.data());
                row_unlike(twice.data(), w, half, unlike.data());
            }
            for (int p = half + 1; p < w; ++p) unlike[size_t(p)] = unlike[size_t(w - p)];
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
            const double seam = double(step[size_t(w) - 1]) / 1000 / h,
                         inside =
                             double(*std::max_element(step.begin(), step.end() - 1)) / 1000 / h;
            if (seam > SEAM_RATIO * inside && seam > SEAM_MIN)
                say(report_format(plat_message(T_SEAMS), texture));
        }
    }
    const double mm = near_px * 25.4 / (dpi > 0 ? dpi : SCREEN_DPI);
    if (mm < NEAR_SHARE * EYES_MM) say(report_format(plat_message(T_NEAR_NARROW), mm, near_px));
    return out;
}
