// An 8-bit BMP laid out in memory, for the generators, tests and benchmarks
// (the program writes its own output through stereo/bmp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// bmp8: a w x h picture, px[y * w + x] with row 0 on top, colours pal[i] as
// red, green, blue; bottom-up rows padded to 4 bytes, a full 256-entry table.
inline std::vector<uint8_t> bmp8(int w, int h, const uint8_t *px, const uint8_t (*pal)[3]) {
    size_t stride = (size_t(w) + 3) / 4 * 4, data = stride * size_t(h);
    std::vector<uint8_t> b(1078 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 1078);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1, b[28] = 8;
    put32(34, uint32_t(data));
    put32(46, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) b[54 + 4 * size_t(i) + size_t(c)] = pal[i][2 - c];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[1078 + size_t(h - 1 - y) * stride + size_t(x)] =
                px[size_t(y) * size_t(w) + size_t(x)];
    return b;
}
