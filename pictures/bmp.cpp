#include "pictures/bmp.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int bmp_why = BMP_OK;
int any_refused_w = 0, any_refused_h = 0;
bool any_grey = false;

const char *stereo_out = "stereo.bmp";

namespace {

// Compression codes of the info header.
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5,
                   BI_ALPHABITFIELDS = 6;

// The file's bytes as read; a byte the file lacks reads 0.
const uint8_t *file_bytes; // the file's bytes
size_t bytes_held;         // how many there are
uint32_t u8at(size_t o) {
    return o < bytes_held ? file_bytes[o] : 0;
}
uint32_t u16at(size_t o) {
    return u8at(o) | u8at(o + 1) << 8;
}
uint32_t u32at(size_t o) {
    return u16at(o) | u16at(o + 2) << 16;
}

// alloc_rows: the buffer of the picture's rows, zero-filled; null without memory.
// calloc leaves pages that no row touches unmapped, so a huge picture
// announced by a tiny file costs little.
uint8_t *alloc_rows(Picture *k, size_t n) {
    k->own.reset(static_cast<uint8_t *>(std::calloc(n ? n : 1, 1)));
    return k->own.get();
}

// Destination: where decoded rows go: h rows of stride bytes, bottom row first;
// file row y is picture row y from the bottom, or from the top when flip.
struct Destination {
    uint8_t *out;
    int w, h;
    size_t stride;
    bool flip;
    uint8_t *row(int y) const { return out + size_t(flip ? h - 1 - y : y) * stride; }
};

// rle: decodes RLE8 (bits 8) or RLE4 (bits 4) from file_bytes[pos]; pixels the data
// skips stay 0; runs past a row end or the last row are dropped.
void rle(size_t pos, int bits, const Destination &v) {
    int x = 0, y = 0, w = v.w, h = v.h;
    auto put = [&](int c) {
        if (x < w && y < h) v.row(y)[x] = uint8_t(c);
        if (x < w) ++x;
    };
    while (pos < bytes_held && y < h) {
        int n = int(u8at(pos)), c = int(u8at(pos + 1));
        pos += 2;
        if (n > 0) { // a run of n pixels
            if (x >= w) continue;
            for (int i = 0; i < n && x < w; ++i) put(bits == 8 ? c : (i & 1 ? c & 15 : c >> 4));
            continue;
        }
        if (c == 0) { // end of line
            x = 0, ++y;
        } else if (c == 1) { // end of bitmap
            break;
        } else if (c == 2) { // delta: right and up (towards later rows)
            int dx = int(u8at(pos)), dy = int(u8at(pos + 1));
            pos += 2;
            x = x + dx < w ? x + dx : w;
            y += dy;
        } else { // absolute: c literal pixels, padded to a whole 16-bit word
            size_t bytes = bits == 8 ? size_t(c) : (size_t(c) + 1) / 2;
            for (int i = 0; i < c; ++i) {
                int b = int(u8at(pos + (bits == 8 ? size_t(i) : size_t(i) / 2)));
                put(bits == 8 ? b : (i & 1 ? b & 15 : b >> 4));
            }
            pos += (bytes + 1) & ~size_t(1);
        }
    }
}

// unpack: unpacks uncompressed 1- or 4-bit rows, or copies 8-bit ones;
// what the file lacks stays 0.
void unpack(size_t pos, int bits, const Destination &v) {
    int w = v.w;
    size_t in = (size_t(w) * size_t(bits) + 31) / 32 * 4; // a file row, padded to 32 bits
    for (int y = 0; y < v.h; ++y) {
        size_t p = pos + size_t(y) * in;
        if (p >= bytes_held) break;
        uint8_t *o = v.row(y);
        if (bits == 8) {
            size_t n = bytes_held - p < size_t(w) ? bytes_held - p : size_t(w);
            std::memcpy(o, file_bytes + p, n);
            continue;
        }
        int per = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < w; ++x) {
            int b = int(u8at(p + size_t(x / per)));
            o[x] = uint8_t(b >> (8 - bits * (x % per + 1)) & mask);
        }
    }
}

} // namespace

int bmp_todiv(int gor) {
    int r = gor % 4;
    return r ? 4 - r : 0;
}

void BmpRelease::operator()(const uint8_t *p) const {
    std::free(const_cast<uint8_t *>(p));
    if (fd >= 0) plat_close(fd);
}

namespace {

constexpr long HEAD = 2048; // enough for the largest headers and a whole colour table

// use: makes k's bytes the ones the readers below see.
void use(const Picture &k) {
    file_bytes = k.file.get(), bytes_held = size_t(k.bytes_held > 0 ? k.bytes_held : 0);
}

// headers: the sizes, the colour table and the layout of the rows from the
// headers, which lie in file_bytes; the data offset is judged against the file's
// length, which may be more than the bytes at hand.
int headers(Picture *k) {
    std::memset(k->pal, 0, sizeof k->pal);
    k->rows = nullptr;
    if (u8at(0) != 'B' || u8at(1) != 'M') return BMP_SIGNATURE;
    uint32_t hs = u32at(14); // the info header's size names its version
    bool os2old = hs == 12;  // OS/2 1.x: 16-bit sizes, 3-byte colour entries
    bool windows = hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124;
    bool os2new = !windows && hs >= 16 && hs <= 64; // OS/2 2.x, fields past its end read 0
    if (!os2old && !windows && !os2new) return BMP_HEADER;
    // A field the header is too short to hold reads 0.
    auto field = [&](uint32_t at, int n) -> uint32_t {
        if (at + uint32_t(n) > hs) return 0;
        return n == 2 ? u16at(14 + at) : u32at(14 + at);
    };
    int64_t w, h;
    int bits;
    uint32_t comp = BI_RGB, used = 0;
    if (os2old) {
        w = field(4, 2), h = field(6, 2), bits = int(field(10, 2));
    } else {
        w = int32_t(field(4, 4)), h = int32_t(field(8, 4)), bits = int(field(14, 2));
        comp = field(16, 4), used = field(32, 4);
    }
    bool topdown = h < 0;
    if (topdown) h = -h;
    if (w < 0) return BMP_WIDTH; // 0 is a picture with no columns, as the old reader took it
    if (w > BMP_SIZE_MAX || h > BMP_SIZE_MAX) return BMP_TOO_BIG;
    if (bits == 16) return BMP_COLOUR16;
    if (bits == 24) return BMP_COLOUR24;
    if (bits == 32) return BMP_COLOUR32;
    if (windows && (comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS)) return BMP_BITFIELDS;
    if (windows && comp == BI_JPEG) return BMP_JPEG;
    if (windows && comp == BI_PNG) return BMP_PNG;
    if (bits != 1 && bits != 4 && bits != 8) return BMP_BITS;
    if (comp != BI_RGB && !(comp == BI_RLE8 && bits == 8) && !(comp == BI_RLE4 && bits == 4))
        return BMP_COMPRESSION;

    // The colour table follows the info header; 0 entries means all 2^bits.
    size_t tab = 14 + size_t(hs), ent = os2old ? 3 : 4;
    size_t count = used ? used : size_t(1) << bits;
    if (count > 256) count = 256;
    size_t data = u32at(10), length = size_t(k->length);
    // A data offset inside the headers or past the end is impossible: the
    // rows then follow the table. A possible one ends the table early.
    if (data < tab || data > length)
        data = tab + count * ent;
    else if ((data - tab) / ent < count)
        count = (data - tab) / ent;
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < ent; ++c) k->pal[i][c] = uint8_t(u8at(tab + i * ent + c));

    // What the output header copies; the OS/2 1.x header has none of the three.
    uint32_t xr = field(24, 4), yr = field(28, 4), vz = field(36, 4);
    if (os2old) xr = yr = vz = 0;
    for (int i = 0; i < 4; ++i) {
        k->reserved[i] = uint8_t(u8at(6 + size_t(i)));
        k->resolution[i] = uint8_t(xr >> (8 * i));
        k->resolution[4 + i] = uint8_t(yr >> (8 * i));
        k->important[i] = uint8_t(vz >> (8 * i));
    }
    k->gor = int(w), k->vert = int(h), k->todiv = bmp_todiv(int(w));
    k->bits = bits, k->comp = comp, k->topdown = topdown, k->data = data;
    return BMP_OK;
}

// needed: how many bytes from the start of the file the rows can use: the
// rows themselves when uncompressed; for RLE, as many as the longest coding
// of that many pixels takes (2 bytes a pixel, a line end a row).
size_t needed(const Picture &k) {
    size_t w = size_t(k.gor), h = size_t(k.vert);
    if (k.comp == BI_RGB) return k.data + (w * size_t(k.bits) + 31) / 32 * 4 * h;
    return k.data + (2 * w + 4) * h + 2;
}

} // namespace

int bmp_rows(Picture *k) {
    if (int f = k->file.get_deleter().fd; f >= 0) {
        k->file.get_deleter().fd = -1;
        size_t want = std::min(needed(*k), size_t(k->length));
        auto *b = static_cast<uint8_t *>(std::realloc(const_cast<uint8_t *>(k->file.get()), want));
        if (!b) {
            plat_close(f);
            return bmp_why = BMP_MEMORY;
        }
        k->file.release();
        k->file = {b, {}};
        // One call readies the pages the read fills, instead of a fault each.
        plat_prefault(b + k->bytes_held, long(want) - k->bytes_held);
        long more = plat_read(f, b + k->bytes_held, long(want) - k->bytes_held);
        if (more > 0) k->bytes_held += more; // a file that shrank meanwhile is short
        plat_close(f);
    }
    use(*k);
    size_t w = size_t(k->gor), h = size_t(k->vert);
    size_t stride = w + size_t(k->todiv), all = stride * h;
    // The common file, 8-bit bottom-up rows all in the file, is used in place.
    if (k->comp == BI_RGB && k->bits == 8 && !k->topdown && k->data + all <= bytes_held) {
        k->own.reset();
        k->rows = file_bytes + k->data;
        return BMP_OK;
    }
    uint8_t *out = alloc_rows(k, all);
    if (!out) return bmp_why = BMP_MEMORY;
    Destination v{out, int(w), int(h), stride, k->topdown};
    if (k->comp == BI_RGB)
        unpack(k->data, k->bits, v);
    else
        rle(k->data, k->bits, v);
    k->rows = out;
    return BMP_OK;
}

int bmp_open(const char *name, Picture *k) {
    k->file.reset(), k->own.reset();
    k->bytes_held = k->length = 0, k->rows = nullptr;
    int f = plat_open(name);
    if (f < 0) return bmp_why = BMP_NOFILE;
    long n = plat_length(f);
    k->length = n > 0 ? n : 0;
    // Read, not mapped: a file cut short while it is read (an editor saving
    // over it) then reads short, instead of faulting on a page that is gone.
    // The headers first, then what they name.
    long first = k->length < HEAD ? k->length : HEAD;
    auto *head = static_cast<uint8_t *>(std::malloc(size_t(first > 0 ? first : 1)));
    if (!head) {
        plat_close(f);
        return bmp_why = BMP_MEMORY;
    }
    k->file = {head, {}};
    long got = first > 0 ? plat_read(f, head, first) : 0;
    k->bytes_held = got > 0 ? got : 0; // a file that shrank meanwhile is short
    use(*k);
    int r = headers(k);
    // The rest of what the headers name is read with the rows, so that a
    // picture refused for its sizes costs only its headers.
    if (r == BMP_OK && size_t(k->bytes_held) < std::min(needed(*k), size_t(k->length)))
        k->file.get_deleter().fd = f;
    else
        plat_close(f);
    if (r != BMP_OK) k->file.reset(), k->own.reset(), k->rows = nullptr;
    return bmp_why = r;
}

bool bmp_palette_kind(const char *name) {
    int f = plat_open(name);
    if (f < 0) return true;
    uint8_t h[30] = {};
    long n = plat_read(f, h, long(sizeof h));
    plat_close(f);
    if (n < 2 || h[0] != 'B' || h[1] != 'M') return false;
    uint32_t hs = uint32_t(h[14] | h[15] << 8 | h[16] << 16 | uint32_t(h[17]) << 24);
    int bits = hs == 12 ? h[24] | h[25] << 8 : h[28] | h[29] << 8;
    return bits != 16 && bits != 24 && bits != 32;
}

int bmp_read(const char *name, Picture *k) {
    int r = bmp_open(name, k);
    if (r == BMP_OK) r = bmp_rows(k);
    if (r != BMP_OK) k->file.reset(), k->own.reset(), k->rows = nullptr;
    return bmp_why = r;
}

int bmp_decode(Picture *k) {
    k->own.reset(), k->rows = nullptr;
    k->length = k->bytes_held;
    use(*k);
    int r = headers(k);
    if (r == BMP_OK) r = bmp_rows(k);
    if (r != BMP_OK) k->own.reset(), k->rows = nullptr;
    return bmp_why = r;
}

// put16 / put32: little-endian fields of the header.
static void put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
static void put32(uint8_t *p, uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

void bmp_header(const Picture &k, int w, int h, uint8_t *zaglvk) {
    std::memset(zaglvk, 0, ZAGLVK_SIZE);
    uint32_t data = uint32_t(h) * uint32_t(w + bmp_todiv(w));
    zaglvk[0] = 'B', zaglvk[1] = 'M';
    put32(zaglvk + 2, ZAGLVK_SIZE + data);
    std::memcpy(zaglvk + 6, k.reserved, 4);
    put32(zaglvk + 10, ZAGLVK_SIZE);
    put32(zaglvk + 14, 40);
    put32(zaglvk + 18, uint32_t(w));
    put32(zaglvk + 22, uint32_t(h));
    put16(zaglvk + 26, 1);
    put16(zaglvk + 28, 8);
    put32(zaglvk + 30, 0);
    put32(zaglvk + 34, data);
    std::memcpy(zaglvk + 38, k.resolution, 8);
    put32(zaglvk + 46, 256);
    std::memcpy(zaglvk + 50, k.important, 4);
    std::memcpy(zaglvk + BMP_PALETTE, k.pal, sizeof k.pal);
}

int bmp_write(const uint8_t *zaglvk, int w, int h, const uint8_t *(*row)(int y)) {
    static const uint8_t mso[4] = {}; // mso: the zero bytes of the row padding
    const long pad = bmp_todiv(w);
    // The rows stay where they are, on the screen or in the synthesis's
    // store: the system gathers the file from them, bottom row first.
    std::vector<PlatPart> parts;
    try {
        parts.reserve(1 + size_t(h) * (pad ? 2 : 1));
    } catch (const std::bad_alloc &) {
        bmp_why = BMP_MEMORY;
        return 6;
    }
    parts.push_back({zaglvk, ZAGLVK_SIZE});
    for (int y = h - 1; y >= 0; --y) {
        parts.push_back({row(y), w});
        if (pad) parts.push_back({mso, pad});
    }
    int r = plat_replace_parts(stereo_out, parts.data(), int(parts.size()));
    bmp_why = r == 0 ? BMP_OK : r == 2 ? BMP_PROTECTED : BMP_WRITE;
    return r == 0 ? 0 : 6;
}
