#include "pictures/bmp.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Compression codes of the info header.
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5,
                   BI_ALPHABITFIELDS = 6;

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

// rle: decodes RLE8 (bits 8) or RLE4 (bits 4) from the file's byte pos;
// pixels the data skips stay 0; runs past a row end or the last row are
// dropped.
void rle(ByteReader &f, size_t pos, int bits, const Destination &v) {
    int x = 0, y = 0, w = v.w, h = v.h;
    auto put = [&](int c) {
        if (x < w && y < h) v.row(y)[x] = uint8_t(c);
        if (x < w) ++x;
    };
    while (pos < f.size && y < h) {
        int n = int(f.u8at(pos)), c = int(f.u8at(pos + 1));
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
            int dx = int(f.u8at(pos)), dy = int(f.u8at(pos + 1));
            pos += 2;
            x = x + dx < w ? x + dx : w;
            y += dy;
        } else { // absolute: c literal pixels, padded to a whole 16-bit word
            size_t bytes = bits == 8 ? size_t(c) : (size_t(c) + 1) / 2;
            for (int i = 0; i < c; ++i) {
                int b = int(f.u8at(pos + (bits == 8 ? size_t(i) : size_t(i) / 2)));
                put(bits == 8 ? b : (i & 1 ? b & 15 : b >> 4));
            }
            pos += (bytes + 1) & ~size_t(1);
        }
    }
}

// unpack: unpacks uncompressed 1- or 4-bit rows from the file's byte pos,
// or copies 8-bit ones; what the file lacks stays 0.
void unpack(ByteReader &f, size_t pos, int bits, const Destination &v) {
    int w = v.w;
    size_t in = (size_t(w) * size_t(bits) + 31) / 32 * 4; // a file row, padded to 32 bits
    for (int y = 0; y < v.h; ++y) {
        size_t p = pos + size_t(y) * in;
        if (p >= f.size) break;
        uint8_t *o = v.row(y);
        if (bits == 8) {
            size_t n = f.size - p < size_t(w) ? f.size - p : size_t(w);
            std::memcpy(o, f.data + p, n);
            continue;
        }
        int per = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < w; ++x) {
            int b = int(f.u8at(p + size_t(x / per)));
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

BmpHeader bmp_parse(ByteReader &r) {
    BmpHeader f;
    f.signature = r.u8at(0) == 'B' && r.u8at(1) == 'M';
    for (int i = 0; i < 4; ++i) f.reserved[i] = uint8_t(r.u8at(6 + size_t(i)));
    f.data = r.le32at(10);
    uint32_t hs = f.info = r.le32at(14);
    bool windows = hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124;
    f.version = hs == 12               ? BMP_OS2_OLD
                : windows              ? BMP_WINDOWS
                : hs >= 16 && hs <= 64 ? BMP_OS2_NEW
                                       : BMP_UNKNOWN;
    // A field the info header is too short to hold reads 0.
    auto field = [&](uint32_t at) -> uint32_t { return at + 4 > hs ? 0 : r.le32at(14 + at); };
    if (f.version == BMP_OS2_OLD) {
        f.w = r.le16at(18), f.h = r.le16at(20), f.bits = int(r.le16at(24));
    } else {
        f.w = int32_t(r.le32at(18)), f.h = int32_t(r.le32at(22)), f.bits = int(r.le16at(28));
        f.comp = field(16), f.used = field(32);
        f.xres = field(24), f.yres = field(28), f.important = field(36);
    }
    for (int i = 0; i < 4; ++i) f.masks[i] = r.le32at(54 + 4 * size_t(i));
    f.table = 14 + size_t(hs);
    f.entry = f.version == BMP_OS2_OLD ? 3 : 4;
    return f;
}

namespace {

constexpr long HEAD = 2048; // enough for the largest headers and a whole colour table

// bytes: a reader of the bytes of k's file at hand.
ByteReader bytes(const Picture &k) {
    return ByteReader{k.file.get(), size_t(k.bytes_held > 0 ? k.bytes_held : 0)};
}

// headers: the sizes, the colour table and the layout of the rows from the
// headers, which lie in k's file; the data offset is judged against the
// file's length, which may be more than the bytes at hand.
Refusal headers(Picture *k) {
    std::memset(k->pal, 0, sizeof k->pal);
    k->rows = nullptr;
    ByteReader r = bytes(*k);
    BmpHeader f = bmp_parse(r);
    if (!f.signature) return BMP_SIGNATURE;
    if (f.version == BMP_UNKNOWN) return BMP_HEADER;
    bool windows = f.version == BMP_WINDOWS;
    int64_t w = f.w, h = f.h;
    int bits = f.bits;
    uint32_t comp = f.comp;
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
    size_t tab = f.table, ent = f.entry;
    size_t count = f.used ? f.used : size_t(1) << bits;
    if (count > 256) count = 256;
    size_t data = f.data, length = size_t(k->length);
    // A data offset inside the headers or past the end is impossible: the
    // rows then follow the table. A possible one ends the table early.
    if (data < tab || data > length)
        data = tab + count * ent;
    else if ((data - tab) / ent < count)
        count = (data - tab) / ent;
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < ent; ++c) k->pal[i][c] = uint8_t(r.u8at(tab + i * ent + c));

    // What the output header copies; the OS/2 1.x header has none of the three.
    std::memcpy(k->reserved, f.reserved, 4);
    for (int i = 0; i < 4; ++i) {
        k->resolution[i] = uint8_t(f.xres >> (8 * i));
        k->resolution[4 + i] = uint8_t(f.yres >> (8 * i));
        k->important[i] = uint8_t(f.important >> (8 * i));
    }
    k->gor = int(w), k->vert = int(h), k->todiv = bmp_todiv(int(w));
    k->bits = bits, k->comp = comp, k->topdown = topdown, k->data = data;
    return PICTURE_OK;
}

// needed: how many bytes from the start of the file the rows can use: the
// rows themselves when uncompressed; for RLE, as many as the longest coding
// of that many pixels takes (2 bytes a pixel, a line end a row).
size_t needed(const Picture &k) {
    size_t w = size_t(k.gor), h = size_t(k.vert);
    if (k.comp == BI_RGB) return k.data + bmp_stride(k.gor, k.bits) * h;
    return k.data + (2 * w + 4) * h + 2;
}

} // namespace

Refusal bmp_rows(Picture *k) {
    if (int fd = k->file.get_deleter().fd; fd >= 0) {
        k->file.get_deleter().fd = -1;
        size_t want = std::min(needed(*k), size_t(k->length));
        auto *b = static_cast<uint8_t *>(std::realloc(const_cast<uint8_t *>(k->file.get()), want));
        if (!b) {
            plat_close(fd);
            return PICTURE_MEMORY;
        }
        k->file.release();
        k->file = {b, {}};
        // One call readies the pages the read fills, instead of a fault each.
        plat_prefault(b + k->bytes_held, long(want) - k->bytes_held);
        long more = plat_read(fd, b + k->bytes_held, long(want) - k->bytes_held);
        if (more > 0) k->bytes_held += more; // a file that shrank meanwhile is short
        plat_close(fd);
    }
    ByteReader f = bytes(*k);
    size_t w = size_t(k->gor), h = size_t(k->vert);
    size_t stride = w + size_t(k->todiv), all = stride * h;
    // The common file, 8-bit bottom-up rows all in the file, is used in place.
    if (k->comp == BI_RGB && k->bits == 8 && !k->topdown && k->data + all <= f.size) {
        k->own.reset();
        k->rows = f.data + k->data;
        return PICTURE_OK;
    }
    uint8_t *out = alloc_rows(k, all);
    if (!out) return PICTURE_MEMORY;
    Destination v{out, int(w), int(h), stride, k->topdown};
    if (k->comp == BI_RGB)
        unpack(f, k->data, k->bits, v);
    else
        rle(f, k->data, k->bits, v);
    k->rows = out;
    return PICTURE_OK;
}

Refusal bmp_open(const char *name, Picture *k) {
    k->file.reset(), k->own.reset();
    k->bytes_held = k->length = 0, k->rows = nullptr;
    int f = plat_open(name);
    if (f < 0) return PICTURE_NOFILE;
    long n = plat_length(f);
    k->length = n > 0 ? n : 0;
    // Read, not mapped: a file cut short while it is read (an editor saving
    // over it) then reads short, instead of faulting on a page that is gone.
    // The headers first, then what they name.
    long first = k->length < HEAD ? k->length : HEAD;
    auto *head = static_cast<uint8_t *>(std::malloc(size_t(first > 0 ? first : 1)));
    if (!head) {
        plat_close(f);
        return PICTURE_MEMORY;
    }
    k->file = {head, {}};
    long got = first > 0 ? plat_read(f, head, first) : 0;
    k->bytes_held = got > 0 ? got : 0; // a file that shrank meanwhile is short
    Refusal r = headers(k);
    // The rest of what the headers name is read with the rows, so that a
    // picture refused for its sizes costs only its headers.
    if (r == PICTURE_OK && size_t(k->bytes_held) < std::min(needed(*k), size_t(k->length)))
        k->file.get_deleter().fd = f;
    else
        plat_close(f);
    if (r != PICTURE_OK) k->file.reset(), k->own.reset(), k->rows = nullptr;
    return r;
}

bool bmp_palette_kind(const char *name) {
    int f = plat_open(name);
    if (f < 0) return true;
    uint8_t h[30] = {};
    long n = plat_read(f, h, long(sizeof h));
    plat_close(f);
    ByteReader r{h, size_t(n > 0 ? n : 0)};
    BmpHeader b = bmp_parse(r);
    if (n < 2 || !b.signature) return false;
    return b.bits != 16 && b.bits != 24 && b.bits != 32;
}

Refusal bmp_read(const char *name, Picture *k) {
    Refusal r = bmp_open(name, k);
    if (r == PICTURE_OK) r = bmp_rows(k);
    if (r != PICTURE_OK) k->file.reset(), k->own.reset(), k->rows = nullptr;
    return r;
}

Refusal bmp_decode(Picture *k) {
    k->own.reset(), k->rows = nullptr;
    k->length = k->bytes_held;
    Refusal r = headers(k);
    if (r == PICTURE_OK) r = bmp_rows(k);
    if (r != PICTURE_OK) k->own.reset(), k->rows = nullptr;
    return r;
}

void bmp_header(const Picture &k, int w, int h, uint8_t *zaglvk) {
    bmp_put_headers(zaglvk, BmpOut{w, h, 8, k.reserved, k.resolution, k.important});
    std::memcpy(zaglvk + BMP_PALETTE, k.pal, sizeof k.pal);
}

Refusal bmp_write(const char *out, const uint8_t *zaglvk, int w, int h,
                  const uint8_t *(*row)(int y)) {
    static const uint8_t mso[4] = {}; // mso: the zero bytes of the row padding
    const long pad = bmp_todiv(w);
    // The rows stay where they are, on the screen or in the synthesis's
    // store: the system gathers the file from them, bottom row first.
    std::vector<PlatPart> parts;
    try {
        parts.reserve(1 + size_t(h) * (pad ? 2 : 1));
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
    parts.push_back({zaglvk, ZAGLVK_SIZE});
    for (int y = h - 1; y >= 0; --y) {
        parts.push_back({row(y), w});
        if (pad) parts.push_back({mso, pad});
    }
    int r = plat_replace_parts(out, parts.data(), int(parts.size()));
    return r == 0   ? PICTURE_OK
           : r == 2 ? PICTURE_PROTECTED
           : r == 3 ? PICTURE_SPECIAL
                    : PICTURE_WRITE;
}
