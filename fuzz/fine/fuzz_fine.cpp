// Arbitrary bytes as a fine-mode job: its options, the sizes of its depth
// map and texture, and their values. fine_layout must refuse or lay out any
// job without touching a pixel; a job laid out is drawn by fine_render with
// one to three threads and again row range by row range with fine_rows, and
// the two pictures must agree byte for byte. Input: 11 bytes of options and
// sizes (depth, oversample, flags, then map width, map height, texture width
// and texture height, each 16 bits little-endian less the top bit), then the
// map's values and the texture's colours, repeated as far as they need.
#include "fine/fine_bands.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Small jobs only are drawn, so that each input stays quick; layouts of
// every size are still checked.
constexpr size_t MAP_MOST = size_t(1) << 15, OUT_MOST = size_t(1) << 17;

struct Reader {
    const uint8_t *p;
    size_t n, at = 0;
    unsigned u8() { return at < n ? p[at++] : 0; }
    int u15() {
        unsigned lo = u8();
        return int((lo | u8() << 8) & 0x7fff);
    }
};

// fill: count values from the bytes left, repeated; zeros when none are left.
template <class T> std::vector<T> fill(const Reader &r, size_t count, size_t skip) {
    std::vector<T> v(count);
    size_t left = r.n - r.at;
    if (!left) return v;
    for (size_t i = 0; i < count; ++i) {
        T x = 0;
        for (size_t b = 0; b < sizeof(T); ++b)
            x = T(x << 8 | r.p[r.at + (skip + i * sizeof(T) + b) % left]);
        v[i] = x;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r{data, size};
    FineOptions opt;
    unsigned d = r.u8();
    // Most depths within the accepted range, a few on either side of it.
    opt.depth = d < 8     ? FINE_DEPTH_MIN - 0.01 * d
                : d > 247 ? FINE_DEPTH_MAX + 0.01 * (d - 247)
                          : FINE_DEPTH_MIN + (FINE_DEPTH_MAX - FINE_DEPTH_MIN) * (d - 8) / 239.0;
    opt.oversample = int(r.u8() % (FINE_OVERSAMPLE_MAX + 2)); // 0 and 9 are refused
    unsigned flags = r.u8();
    opt.cross_eyed = flags & 1;
    opt.guides = flags & 2;
    int threads = 1 + int(flags >> 2 & 3) % 3;
    FineDepth map;
    FineTexture tex;
    map.width = r.u15(), map.height = r.u15();
    tex.width = r.u15(), tex.height = r.u15();

    // The layout reads sizes and options alone: no pixels yet.
    FineLayout lay;
    int res = fine_layout(map, tex, opt, &lay);
    if (res != FINE_OK) {
        if (res < FINE_EMPTY || res > FINE_BAD_OVERSAMPLE) std::abort();
        return 0;
    }
    if (lay.width <= 0 || lay.height <= 0 || lay.width > FINE_SIZE_MAX ||
        lay.height > FINE_SIZE_MAX || lay.strip < 0 || lay.strip >= lay.height ||
        lay.width != map.width + tex.width || lay.separation != tex.width || lay.map_left < 0 ||
        lay.map_left + map.width > lay.width)
        std::abort();
    size_t map_px = size_t(map.width) * size_t(map.height);
    size_t tex_px = size_t(tex.width) * size_t(tex.height);
    if (map_px > MAP_MOST || tex_px > MAP_MOST || size_t(lay.width) * size_t(lay.height) > OUT_MOST)
        return 0;

    std::vector<uint16_t> z = fill<uint16_t>(r, map_px, 0);
    std::vector<uint8_t> rgb = fill<uint8_t>(r, tex_px * 3, map_px * 2);
    map.z = z.data(), tex.rgb = rgb.data();
    FinePicture pic;
    if (fine_render(map, tex, opt, &pic, threads) != FINE_OK) std::abort();
    if (pic.width != lay.width || pic.height != lay.height ||
        pic.rgb.size() != size_t(lay.width) * size_t(lay.height) * 3)
        std::abort();
    // Rows are independent: drawn in other ranges, with one scratch reused,
    // the picture is the same.
    std::vector<uint8_t> again(pic.rgb.size(), 0x5a);
    FineScratch scratch;
    int step = 1 + int(flags >> 4) % 7;
    for (int y = 0; y < lay.height; y += step)
        fine_rows(map, tex, opt, lay, y, y + step < lay.height ? y + step : lay.height,
                  again.data(), &scratch);
    if (again != pic.rgb) std::abort();
    return 0;
}
