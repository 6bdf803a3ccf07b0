// An 8-bit BMP laid out in memory, for the generators, tests and benchmarks;
// its headers are written as the program's own output's are (platform/bmpfile.h).
#pragma once

#include "platform/bmpfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// bmp8: a w x h picture, px[y * w + x] with row 0 on top, colours pal[i] as
// red, green, blue; bottom-up rows padded to 4 bytes, a full 256-entry table.
inline std::vector<uint8_t> bmp8(int w, int h, const uint8_t *px, const uint8_t (*pal)[3]) {
    size_t stride = bmp_stride(w, 8), data = stride * size_t(h);
    std::vector<uint8_t> b(BMP_HEAD_8 + data, 0);
    bmp_put_headers(b.data(), BmpOut{w, h});
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) b[BMP_HEADERS + 4 * size_t(i) + size_t(c)] = pal[i][2 - c];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[BMP_HEAD_8 + size_t(h - 1 - y) * stride + size_t(x)] =
                px[size_t(y) * size_t(w) + size_t(x)];
    return b;
}
