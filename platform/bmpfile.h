// The bytes of a BMP file: one bounds-checked reader that the picture readers
// parse through, and the one writer of the headers that every BMP this
// project makes begins with (the output, the snapshots, the generated
// resources and test pictures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ByteReader: bytes in memory, read at a position that moves or at an
// offset; a byte past the end reads 0 and sets past_end, so that a file cut
// short reads as one whose missing fields are 0.
struct ByteReader {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;        // where u8, le16, le32 and be32 read next
    bool past_end = false; // some read went past the end

    uint32_t u8at(size_t o) {
        if (o < size) return data[o];
        past_end = true;
        return 0;
    }
    uint32_t le16at(size_t o) { return u8at(o) | u8at(o + 1) << 8; }
    uint32_t le32at(size_t o) { return le16at(o) | le16at(o + 2) << 16; }
    uint32_t be32at(size_t o) {
        return u8at(o) << 24 | u8at(o + 1) << 16 | u8at(o + 2) << 8 | u8at(o + 3);
    }
    uint32_t u8() { return u8at(pos++); }
    uint32_t le16() { return pos += 2, le16at(pos - 2); }
    uint32_t le32() { return pos += 4, le32at(pos - 4); }
    uint32_t be32() { return pos += 4, be32at(pos - 4); }
};

constexpr int BMP_HEADERS = 54;                         // the file header and a 40-byte info header
constexpr int BMP_TABLE_256 = 1024;                     // a full colour table, 4 bytes an entry
constexpr int BMP_HEAD_8 = BMP_HEADERS + BMP_TABLE_256; // where an 8-bit file's rows begin

// bmp_stride: the bytes of a row of w pixels of bits each, padded to 4.
inline size_t bmp_stride(int w, int bits) {
    return (size_t(w) * size_t(bits) + 31) / 32 * 4;
}

// BmpOut: what the headers of a written file say: w x h pixels of bits (8,
// rows after a full 256-entry colour table, or 24, rows at once), bottom row
// first; the reserved words, resolutions and important colours copied from
// a picture read, or 0 when null.
struct BmpOut {
    int w = 0, h = 0;
    int bits = 8;
    const uint8_t *reserved = nullptr;   // 4 bytes
    const uint8_t *resolution = nullptr; // 8 bytes: horizontal, vertical
    const uint8_t *important = nullptr;  // 4 bytes
};

// bmp_put_headers: the BMP_HEADERS bytes of o's headers into p; the colour
// table, when there is one, is the caller's.
inline void bmp_put_headers(uint8_t *p, const BmpOut &o) {
    auto put16 = [&](int at, uint32_t v) { p[at] = uint8_t(v), p[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](int at, uint32_t v) { put16(at, v), put16(at + 2, v >> 16); };
    auto copy = [&](int at, const uint8_t *from, size_t n) {
        if (from)
            std::memcpy(p + at, from, n);
        else
            std::memset(p + at, 0, n);
    };
    uint32_t head = o.bits == 8 ? BMP_HEAD_8 : BMP_HEADERS;
    uint32_t data = uint32_t(bmp_stride(o.w, o.bits)) * uint32_t(o.h);
    p[0] = 'B', p[1] = 'M';
    put32(2, head + data);
    copy(6, o.reserved, 4);
    put32(10, head);
    put32(14, 40);
    put32(18, uint32_t(o.w));
    put32(22, uint32_t(o.h));
    put16(26, 1);
    put16(28, uint32_t(o.bits));
    put32(30, 0);
    put32(34, data);
    copy(38, o.resolution, 8);
    put32(46, o.bits == 8 ? 256 : 0);
    copy(50, o.important, 4);
}
