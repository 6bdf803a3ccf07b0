#include "pictures/image.h"

#include "pictures/bmp.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libimagequant.h>
#include <new>
#include <spng.h>
#include <string>
#include <system_error>
#include <thread>
#include <turbojpeg.h>
#include <unordered_map>
#include <zlib.h>

namespace {

constexpr size_t PREFIX = 65536; // read first: enough for every header's sizes
// A PNG's ancillary chunks are kept in memory while it is decoded: bound
// them, so that a small picture with a huge text chunk cannot take it all.
constexpr size_t PNG_CHUNK_MAX = size_t(1) << 24, PNG_CACHE_MAX = size_t(1) << 26;

bool too_big(long w, long h) {
    return w > IMAGE_SIZE_MAX || h > IMAGE_SIZE_MAX;
}

// sized: a decoder's verdict on the sizes its header gives, before it takes
// room for a pixel.
Refusal sized(long w, long h, const SizeRule &fits) {
    if (too_big(w, h)) return PICTURE_TOO_BIG;
    if (fits && !fits(int(w), int(h))) return PICTURE_RULE;
    return PICTURE_OK;
}

bool is_png(const uint8_t *p, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return n >= 8 && !std::memcmp(p, sig, 8);
}
bool is_jpeg(const uint8_t *p, size_t n) {
    return n >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}
bool is_pnm(const uint8_t *p, size_t n) {
    return n >= 2 && p[0] == 'P' && p[1] >= '1' && p[1] <= '7';
}
bool is_bmp(const uint8_t *p, size_t n) {
    return n >= 2 && p[0] == 'B' && p[1] == 'M';
}

// alloc: room for the picture's samples, which the decoder then writes
// whole; false without memory.
bool alloc(Image *im, int channels, int bits) {
    im->channels = channels, im->bits = bits;
    try {
        im->px.resize(size_t(im->w) * size_t(im->h) * size_t(channels) * size_t(bits / 8));
    } catch (const std::bad_alloc &) {
        im->px.clear();
        return false;
    }
    return true;
}

// ---- PNG ---------------------------------------------------------------------

struct Spng {
    spng_ctx *c;
    explicit Spng(int flags) : c(spng_ctx_new(flags)) {}
    ~Spng() { spng_ctx_free(c); }
};

// png_refused: why libspng's err refused a file: its limits on the extra
// chunks (text and the like) have a reason of their own, the rest is damage.
Refusal png_refused(int err) {
    return err == SPNG_ECHUNK_LIMITS ? PNG_CHUNKS : PNG_DAMAGED;
}

Refusal png_decode(ByteReader b, Image *im, const SizeRule &fits) {
    im->kind = "PNG";
    Spng s(0);
    if (!s.c) return PICTURE_MEMORY;
    spng_set_chunk_limits(s.c, PNG_CHUNK_MAX, PNG_CACHE_MAX);
    spng_set_png_buffer(s.c, b.data, b.size);
    spng_ihdr ih;
    if (spng_get_ihdr(s.c, &ih)) return PNG_DAMAGED;
    im->w = int(ih.width > 1u << 30 ? 1u << 30 : ih.width);
    im->h = int(ih.height > 1u << 30 ? 1u << 30 : ih.height);
    if (Refusal r = sized(im->w, im->h, fits)) return r;
    int type = ih.color_type, depth = ih.bit_depth;
    size_t npx = size_t(im->w) * size_t(im->h);
    if (type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte;
        if (int e = spng_get_plte(s.c, &plte)) return png_refused(e);
        // The rows as in the file, packed when under 8 bits.
        size_t len;
        if (int e = spng_decoded_image_size(s.c, SPNG_FMT_PNG, &len)) return png_refused(e);
        Samples packed;
        try {
            packed.resize(len);
            im->index.resize(npx);
        } catch (const std::bad_alloc &) {
            return PICTURE_MEMORY;
        }
        if (int e = spng_decode_image(s.c, packed.data(), len, SPNG_FMT_PNG, 0))
            return png_refused(e);
        if (!alloc(im, 3, 8)) return PICTURE_MEMORY;
        im->indexed = true;
        im->ncolours = int(plte.n_entries);
        for (int i = 0; i < im->ncolours; ++i)
            im->pal[i][0] = plte.entries[i].red, im->pal[i][1] = plte.entries[i].green,
            im->pal[i][2] = plte.entries[i].blue;
        size_t stride = len / size_t(im->h);
        int per = 8 / depth, mask = (1 << depth) - 1;
        for (int y = 0; y < im->h; ++y) {
            const uint8_t *row = packed.data() + size_t(y) * stride;
            uint8_t *o = im->index.data() + size_t(y) * size_t(im->w);
            for (int x = 0; x < im->w; ++x)
                o[x] = uint8_t(row[x / per] >> (8 - depth * (x % per + 1)) & mask);
        }
        // An index past the palette is an error the decoder may let through:
        // it shows black.
        uint8_t *px = im->px.data();
        for (size_t i = 0; i < npx; ++i)
            if (im->index[i] < im->ncolours)
                std::memcpy(px + 3 * i, im->pal[im->index[i]], 3);
            else
                std::memset(px + 3 * i, 0, 3);
        return PICTURE_OK;
    }
    int channels = type == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
                   : type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                   : type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                                             : 4;
    // The file's own layout, 16-bit samples in the machine's byte order;
    // 1-, 2- and 4-bit grey scaled to 8 bits.
    int bits = depth == 16 ? 16 : 8;
    int fmt = channels == 1 && depth < 8 ? SPNG_FMT_G8 : SPNG_FMT_PNG;
    if (!alloc(im, channels, bits)) return PICTURE_MEMORY;
    size_t len;
    if (int e = spng_decoded_image_size(s.c, fmt, &len)) return png_refused(e);
    if (len != im->px.size()) return PNG_DAMAGED;
    if (int e = spng_decode_image(s.c, im->px.data(), len, fmt, 0)) {
        im->px.clear();
        return png_refused(e);
    }
    return PICTURE_OK;
}

// ---- JPEG --------------------------------------------------------------------

// jpeg_frame: the sizes and the marker of a JPEG file's frame header, past the
// segments before it; false when they are not in b.
bool jpeg_frame(ByteReader b, long *w, long *h, int *marker) {
    size_t p = 2;
    while (p + 4 <= b.size && b.data[p] == 0xff) {
        uint8_t m = b.data[p + 1];
        if (m == 0xff) { // a fill byte
            ++p;
            continue;
        }
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) { // markers without a length
            p += 2;
            continue;
        }
        if (m == 0xd9 || m == 0xda) return false; // the end, or data, before any frame
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            if (p + 9 > b.size) return false;
            *h = long(b.u8at(p + 5) << 8 | b.u8at(p + 6)),
            *w = long(b.u8at(p + 7) << 8 | b.u8at(p + 8));
            *marker = m;
            return true;
        }
        p += 2 + (b.u8at(p + 2) << 8 | b.u8at(p + 3));
    }
    return false;
}

Refusal jpeg_decode(ByteReader b, Image *im, const SizeRule &fits) {
    im->kind = "JPEG";
    tjhandle t = tjInitDecompress();
    if (!t) return PICTURE_MEMORY;
    struct Closer {
        tjhandle t;
        ~Closer() { tjDestroy(t); }
    } closer{t};
    // A header cut short may "succeed" without saying the sizes.
    int w = 0, h = 0, sub = 0, space = 0;
    auto *buf = const_cast<unsigned char *>(b.data);
    unsigned long n = b.size;
    if (tjDecompressHeader3(t, buf, n, &w, &h, &sub, &space)) return JPEG_DAMAGED;
    if (w <= 0 || h <= 0) return JPEG_DAMAGED;
    im->w = w, im->h = h;
    if (Refusal r = sized(w, h, fits)) return r;
    if (space == TJCS_CMYK || space == TJCS_YCCK) return JPEG_CMYK;
    bool grey = space == TJCS_GRAY;
    if (!alloc(im, grey ? 1 : 3, 8)) return PICTURE_MEMORY;
    // The first warning of damage ends the decoding, and so does a
    // progressive file of more scans than a picture needs (each costs a pass
    // over the whole picture).
    int pf = grey ? TJPF_GRAY : TJPF_RGB, flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (!tjDecompress2(t, buf, n, im->px.data(), w, 0, h, pf, flags)) return PICTURE_OK;
    // A file that lacks only its end marker holds the whole picture, but the
    // decoder warns of the missing end: it is decoded again with the marker
    // put back. Huffman-coded data cut short still warns then, where it ends;
    // arithmetic-coded data may end anywhere without a sign, so such a file
    // must have its marker.
    long fw, fh;
    int marker = 0;
    bool arithmetic = jpeg_frame(b, &fw, &fh, &marker) && marker >= 0xc9;
    bool ended = n >= 2 && buf[n - 2] == 0xff && buf[n - 1] == 0xd9;
    if (tjGetErrorCode(t) != TJERR_WARNING || arithmetic || ended) return JPEG_DAMAGED;
    std::vector<unsigned char> whole(buf, buf + n);
    whole.push_back(0xff), whole.push_back(0xd9);
    if (tjDecompress2(t, whole.data(), n + 2, im->px.data(), w, 0, h, pf, flags))
        return JPEG_DAMAGED;
    return PICTURE_OK;
}

// ---- PBM, PGM, PPM, PAM ------------------------------------------------------

struct Pnm {
    ByteReader b;
    size_t pos = 2;
    // space: skips white space and comments.
    void space() {
        while (pos < b.size) {
            uint8_t c = b.data[pos];
            if (c == '#') {
                while (pos < b.size && b.data[pos] != '\n' && b.data[pos] != '\r') ++pos;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos;
            } else {
                break;
            }
        }
    }
    // number: a decimal number after white space; -1 when there is none,
    // clamped at 2^31 - 1.
    long number() {
        space();
        if (pos >= b.size || b.data[pos] < '0' || b.data[pos] > '9') return -1;
        long v = 0;
        while (pos < b.size && b.data[pos] >= '0' && b.data[pos] <= '9') {
            v = v * 10 + (b.data[pos++] - '0');
            if (v > 0x7fffffff) v = 0x7fffffff;
        }
        return v;
    }
    // word: a PAM header word.
    std::string word() {
        space();
        std::string s;
        while (pos < b.size && b.data[pos] > ' ' && s.size() < 64) s += char(b.data[pos++]);
        return s;
    }
};

Refusal pnm_decode(ByteReader b, Image *im, const SizeRule &fits) {
    im->kind = "PNM";
    Pnm r{b};
    int kind = b.data[1] - '0';
    long w, h, maxval = 1, depth;
    if (kind == 7) {
        w = h = depth = maxval = -1;
        for (;;) {
            std::string k = r.word();
            if (k.empty()) return PNM_DAMAGED;
            if (k == "ENDHDR") break;
            if (k == "WIDTH")
                w = r.number();
            else if (k == "HEIGHT")
                h = r.number();
            else if (k == "DEPTH")
                depth = r.number();
            else if (k == "MAXVAL")
                maxval = r.number();
            else if (k == "TUPLTYPE")
                r.word(); // the depth says what the channels are
            else
                return PNM_DAMAGED;
        }
        // ENDHDR ends its line; the samples follow it.
        while (r.pos < b.size && b.data[r.pos] != '\n') ++r.pos;
        ++r.pos;
    } else {
        w = r.number(), h = r.number();
        depth = kind == 3 || kind == 6 ? 3 : 1;
        if (kind != 1 && kind != 4) maxval = r.number();
        // One white-space byte ends the header of a binary file.
        if (kind >= 4) ++r.pos;
    }
    if (w < 0 || h < 0 || depth < 0 || maxval < 0) return PNM_DAMAGED;
    im->w = int(w), im->h = int(h);
    if (too_big(w, h)) return PICTURE_TOO_BIG;
    if (w == 0 || h == 0) return PNM_DAMAGED;
    if (Refusal r = sized(w, h, fits)) return r;
    if (depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) return PNM_KIND;
    int bits = maxval > 255 ? 16 : 8;
    unsigned top = bits == 16 ? 65535 : 255;
    size_t n = size_t(w) * size_t(h) * size_t(depth);
    // The samples must all be there before the room for them is taken.
    bool plain = kind <= 3;
    bool bitmap = kind == 1 || kind == 4;
    if (!plain) {
        size_t need = kind == 4 ? size_t((w + 7) / 8) * size_t(h) : n * size_t(bits / 8);
        if (r.pos > b.size || b.size - r.pos < need) return PNM_DAMAGED;
    } else if (b.size - (r.pos < b.size ? r.pos : b.size) < n) { // at least a byte a sample
        return PNM_DAMAGED;
    }
    if (!alloc(im, int(depth), bits)) return PICTURE_MEMORY;
    auto put = [&](size_t i, unsigned v) {
        if (v > unsigned(maxval)) v = unsigned(maxval); // out of range: the brightest
        if (unsigned(maxval) != top) v = (v * top + unsigned(maxval) / 2) / unsigned(maxval);
        if (bits == 16)
            reinterpret_cast<uint16_t *>(im->px.data())[i] = uint16_t(v);
        else
            im->px[i] = uint8_t(v);
    };
    if (bitmap) { // 1 is black
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                size_t i = size_t(y) * size_t(w) + size_t(x);
                unsigned bit;
                if (kind == 4) {
                    bit = b.data[r.pos + size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] >>
                              (7 - x % 8) &
                          1;
                } else {
                    r.space();
                    if (r.pos >= b.size || (b.data[r.pos] != '0' && b.data[r.pos] != '1'))
                        return PNM_DAMAGED;
                    bit = b.data[r.pos++] - '0';
                }
                im->px[i] = bit ? 0 : 255;
            }
        return PICTURE_OK;
    }
    for (size_t i = 0; i < n; ++i) {
        if (plain) {
            long v = r.number();
            if (v < 0) return PNM_DAMAGED;
            put(i, unsigned(v > 65535 ? 65535 : v));
        } else if (bits == 16) {
            put(i, unsigned(b.data[r.pos + 2 * i] << 8 | b.data[r.pos + 2 * i + 1]));
        } else {
            put(i, b.data[r.pos + i]);
        }
    }
    return PICTURE_OK;
}

// ---- BMP ---------------------------------------------------------------------

// Mask: one colour channel of a true-colour BMP pixel.
struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0; // the largest value
    explicit Mask(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!(m & 1)) m >>= 1, ++shift;
        top = m;
    }
    unsigned get(uint32_t v) const {
        if (!mask) return 0;
        uint32_t c = (v & mask) >> shift;
        if (c > top) c = top; // a mask with gaps
        // Scaled down, as Pillow and the common readers scale 5 and 6 bits.
        return unsigned(uint64_t(c) * 255 / top);
    }
};

// bmp_palette_decode: 1-, 4- and 8-bit files through the window program's
// own reader, so that they read as it reads them.
Refusal bmp_palette_decode(ByteReader b, Image *im, const SizeRule &fits) {
    Picture k;
    auto *copy = static_cast<uint8_t *>(std::malloc(b.size ? b.size : 1));
    if (!copy) return PICTURE_MEMORY;
    std::memcpy(copy, b.data, b.size);
    k.file.reset(copy);
    k.bytes_held = long(b.size);
    Refusal r = bmp_decode(&k);
    if (r != PICTURE_OK) return r;
    im->w = k.gor, im->h = k.vert;
    if (Refusal s = sized(im->w, im->h, fits)) return s;
    try {
        im->index.resize(size_t(k.gor) * size_t(k.vert));
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
    if (!alloc(im, 3, 8)) return PICTURE_MEMORY;
    im->indexed = true;
    im->ncolours = 256;
    for (int i = 0; i < 256; ++i)
        im->pal[i][0] = k.pal[i][2], im->pal[i][1] = k.pal[i][1], im->pal[i][2] = k.pal[i][0];
    // A picture with no columns (the reader takes it) has no row to copy.
    for (int y = 0; y < k.vert && k.gor > 0; ++y) {
        const uint8_t *row = bmp_row(k, y);
        size_t o = size_t(y) * size_t(k.gor);
        std::memcpy(im->index.data() + o, row, size_t(k.gor));
        for (int x = 0; x < k.gor; ++x)
            std::memcpy(&im->px[3 * (o + size_t(x))], im->pal[row[x]], 3);
    }
    return PICTURE_OK;
}

Refusal bmp_any_decode(ByteReader b, Image *im, const SizeRule &fits) {
    im->kind = "BMP";
    BmpHeader f = bmp_parse(b);
    int64_t w = f.w, h = f.h;
    int bits = f.bits;
    uint32_t comp = f.comp;
    if (bits != 16 && bits != 24 && bits != 32) return bmp_palette_decode(b, im, fits);
    if (f.version == BMP_UNKNOWN) return BMP_HEADER;
    bool windows = f.version == BMP_WINDOWS;
    if (!windows) comp = 0; // OS/2 2.x codes mean other things; true colour there is plain
    bool topdown = h < 0;
    if (topdown) h = -h;
    if (w <= 0) return BMP_WIDTH;
    im->w = int(w > 1 << 30 ? 1 << 30 : w), im->h = int(h > 1 << 30 ? 1 << 30 : h);
    if (too_big(w, h)) return PICTURE_TOO_BIG;
    if (h == 0) return BMP_DAMAGED;
    if (Refusal s = sized(w, h, fits)) return s;
    if (comp == 4) return BMP_JPEG;
    if (comp == 5) return BMP_PNG;
    Mask r, g, a, bl;
    if (comp == 3 || comp == 6) { // bit fields: after a 40-byte header, else inside it
        if (bits == 24) return BMP_COMPRESSION;
        r = Mask(f.masks[0]), g = Mask(f.masks[1]), bl = Mask(f.masks[2]);
        if (comp == 6 || f.info >= 56) a = Mask(f.masks[3]);
    } else if (comp != 0) {
        return BMP_COMPRESSION;
    } else if (bits == 16) {
        r = Mask(0x7c00), g = Mask(0x03e0), bl = Mask(0x001f);
    } else {
        r = Mask(0xff0000), g = Mask(0x00ff00), bl = Mask(0x0000ff);
    }
    // Every row must be there (the last one may lack its padding): unlike a
    // palette file's, a colour file's missing rows have no colour to stand for.
    size_t data = f.data, stride = bmp_stride(int(w), bits);
    size_t need = stride * size_t(h - 1) + size_t(w) * size_t(bits / 8);
    if (data < f.table || data > b.size || b.size - data < need) return BMP_DAMAGED;
    if (!alloc(im, a.mask ? 4 : 3, 8)) return PICTURE_MEMORY;
    int bytes = bits / 8;
    for (int64_t y = 0; y < h; ++y) {
        size_t row = data + size_t(topdown ? y : h - 1 - y) * stride;
        uint8_t *o = im->px.data() + size_t(y) * size_t(w) * size_t(im->channels);
        for (int64_t x = 0; x < w; ++x, o += im->channels) {
            size_t p = row + size_t(x) * size_t(bytes);
            if (bits == 24) {
                o[0] = uint8_t(b.u8at(p + 2)), o[1] = uint8_t(b.u8at(p + 1)),
                o[2] = uint8_t(b.u8at(p));
                continue;
            }
            uint32_t v = bits == 16 ? b.le16at(p) : b.le32at(p);
            o[0] = uint8_t(r.get(v)), o[1] = uint8_t(g.get(v)), o[2] = uint8_t(bl.get(v));
            if (a.mask) o[3] = uint8_t(a.get(v));
        }
    }
    return PICTURE_OK;
}

// ---- reading the file ----------------------------------------------------------

// announced: the sizes a file's header gives, from its first bytes; false
// when they are not there (the decoder then finds them).
bool announced(ByteReader b, long *w, long *h) {
    if (is_png(b.data, b.size) && b.size >= 24) {
        *w = long(b.be32at(16)), *h = long(b.be32at(20));
        return true;
    }
    if (is_bmp(b.data, b.size) && b.size >= 26) {
        BmpHeader f = bmp_parse(b);
        *w = long(f.w), *h = long(f.h < 0 ? -f.h : f.h);
        return true;
    }
    if (is_pnm(b.data, b.size)) {
        Pnm r{b};
        if (b.data[1] != '7') {
            *w = r.number(), *h = r.number();
            return *w >= 0 && *h >= 0;
        }
        *w = *h = -1;
        for (std::string k; (k = r.word()) != "" && k != "ENDHDR";)
            if (k == "WIDTH" || k == "HEIGHT") (k == "WIDTH" ? *w : *h) = r.number();
        return *w >= 0 && *h >= 0;
    }
    int marker;
    return is_jpeg(b.data, b.size) && jpeg_frame(b, w, h, &marker);
}

} // namespace

Refusal image_decode(const uint8_t *data, size_t n, Image *out, const SizeRule &fits) {
    *out = Image();
    ByteReader b{data, n};
    Refusal r = PICTURE_KIND;
    try {
        if (is_png(data, n))
            r = png_decode(b, out, fits);
        else if (is_jpeg(data, n))
            r = jpeg_decode(b, out, fits);
        else if (is_pnm(data, n))
            r = pnm_decode(b, out, fits);
        else if (is_bmp(data, n))
            r = bmp_any_decode(b, out, fits);
    } catch (const std::bad_alloc &) {
        r = PICTURE_MEMORY;
    }
    // A picture refused half way keeps none of its memory.
    if (r != PICTURE_OK) Samples().swap(out->px), Samples().swap(out->index);
    return r;
}

bool image_announced(const uint8_t *data, size_t n, long *w, long *h) {
    return announced(ByteReader{data, n}, w, h);
}

namespace {

// FileBytes: a picture file's bytes, as read_picture_file leaves them.
struct FileBytes {
    std::unique_ptr<uint8_t[], Picture::Free> buf;
    size_t size = 0;
};

// read_picture_file: the named file's bytes, once its header shows a kind
// read here and sizes that are allowed; otherwise image_read's refusal, with
// the sizes announced in out.
Refusal read_picture_file(const char *name, Image *out, const SizeRule &fits, FileBytes *file) {
    int f = plat_open(name);
    if (f < 0) return PICTURE_NOFILE;
    struct Closer {
        int f;
        ~Closer() { plat_close(f); }
    } closer{f};
    long n = plat_length(f);
    if (n < 0) return PICTURE_UNREADABLE;
    // The header first: a picture refused for its sizes, or a file of no
    // known kind, is not read further.
    size_t first = size_t(n) < PREFIX ? size_t(n) : PREFIX;
    std::unique_ptr<uint8_t[], Picture::Free> &buf = file->buf;
    buf.reset(static_cast<uint8_t *>(std::malloc(first ? first : 1)));
    if (!buf) return PICTURE_MEMORY;
    long got = first ? plat_read(f, buf.get(), long(first)) : 0;
    if (got < 0) return PICTURE_UNREADABLE;
    ByteReader head{buf.get(), size_t(got)};
    if (!is_png(head.data, head.size) && !is_jpeg(head.data, head.size) &&
        !is_pnm(head.data, head.size) && !is_bmp(head.data, head.size))
        return PICTURE_KIND;
    // Empty pictures are left to the decoders, which tell the damaged ones.
    long w, h;
    if (announced(head, &w, &h) &&
        (too_big(w, h) || (w > 0 && h > 0 && fits && !fits(int(w), int(h))))) {
        out->w = int(w > 1 << 30 ? 1 << 30 : w), out->h = int(h > 1 << 30 ? 1 << 30 : h);
        return too_big(w, h) ? PICTURE_TOO_BIG : PICTURE_RULE;
    }
    size_t all = size_t(got);
    if (size_t(got) == first && size_t(n) > first) {
        auto *more = static_cast<uint8_t *>(std::realloc(buf.get(), size_t(n)));
        if (!more) return PICTURE_MEMORY;
        buf.release(), buf.reset(more);
        long rest = plat_read(f, more + first, n - long(first));
        if (rest < 0) return PICTURE_UNREADABLE;
        all += size_t(rest); // a file that shrank meanwhile is short
    }
    file->size = all;
    return PICTURE_OK;
}

} // namespace

Refusal image_read(const char *name, Image *out, const SizeRule &fits) {
    *out = Image();
    FileBytes file;
    if (Refusal r = read_picture_file(name, out, fits, &file)) return r;
    return image_decode(file.buf.get(), file.size, out, fits);
}

// ---- depth and colours ---------------------------------------------------------------

namespace {

// A large picture is converted on every processor the process may use: its
// conversion is otherwise the one thread's while the others wait for it.
constexpr size_t SHARE_MIN = size_t(1) << 19; // pixels worth a thread

// shares_for: how many shares n pixels are worth, at most one a processor.
size_t shares_for(size_t n) {
    return std::max<size_t>(1, std::min<size_t>(size_t(plat_cpus()), n / SHARE_MIN));
}

// in_shares: fn(k, shares) for each share k, on threads of their own but the
// first; a share no thread could be started for, or whose thread found no
// memory, runs here, where a want of memory reaches the caller (on a thread
// of its own it would end the process).
template <class F> void in_shares(size_t shares, F fn) {
    std::vector<std::thread> pool;
    std::unique_ptr<std::atomic<bool>[]> done;
    try {
        done.reset(new std::atomic<bool>[shares]());
        pool.reserve(shares);
        for (size_t k = 1; k < shares; ++k)
            pool.emplace_back([&fn, &done, k, shares] {
                try {
                    fn(k, shares);
                    done[k] = true;
                } catch (const std::bad_alloc &) {
                }
            });
    } catch (...) {
    }
    fn(size_t(0), shares);
    for (auto &t : pool) t.join();
    for (size_t k = 1; k < shares; ++k)
        if (!done || !done[k]) fn(k, shares);
}

} // namespace

namespace {

// depth_of: pixels from .. to - 1 of samples s, C channels of type T, as
// image_depth makes them; a loop for each layout, so that the compiler can
// run the plain ones many pixels at a time.
template <int C, class T> void depth_of(const T *s, size_t from, size_t to, uint16_t *d) {
    constexpr uint32_t scale = sizeof(T) == 1 ? 257u : 1u;
    for (size_t i = from; i < to; ++i) {
        const T *p = s + i * C;
        uint32_t v = C <= 2 ? p[0] * scale
                            : (p[0] * scale * IMAGE_LUMA[0] + p[1] * scale * IMAGE_LUMA[1] +
                               p[2] * scale * IMAGE_LUMA[2] + 32768u) >>
                                  16;
        // Over black: what is not there is far.
        if (C == 2 || C == 4) v = uint32_t((uint64_t(v) * (p[C - 1] * scale) + 32767u) / 65535u);
        d[i] = uint16_t(v);
    }
}

template <class T> void depth_of(const T *s, int c, size_t from, size_t to, uint16_t *d) {
    switch (c) {
    case 1:
        return depth_of<1>(s, from, to, d);
    case 2:
        return depth_of<2>(s, from, to, d);
    case 3:
        return depth_of<3>(s, from, to, d);
    default:
        return depth_of<4>(s, from, to, d);
    }
}

} // namespace

std::vector<uint16_t> image_depth(const Image &im) {
    std::vector<uint16_t> d(size_t(im.w) * size_t(im.h));
    image_depth(im, d.data());
    return d;
}

void image_depth(const Image &im, uint16_t *d) {
    const size_t n = size_t(im.w) * size_t(im.h);
    const int c = im.channels;
    in_shares(shares_for(n), [&](size_t k, size_t shares) {
        const size_t from = n * k / shares, to = n * (k + 1) / shares;
        if (im.bits == 16)
            depth_of(reinterpret_cast<const uint16_t *>(im.px.data()), c, from, to, d);
        else
            depth_of(im.px.data(), c, from, to, d);
    });
}

namespace {

// LookSum: a share of a picture's rows, summed in integers so that the whole
// is the same however the rows were shared.
struct LookSum {
    int lo = 255, hi = 0;
    uint64_t moves = 0;
    size_t coloured = 0;
    bool shaped = false;
};

// look_row: adds one row to sum: px its w samples of c channels (16 bits a
// sample where Wide), depth its image_depth, d8 room for w values. A loop
// for each sample size, so that the compiler can run the 8-bit one many
// pixels at a time.
template <bool Wide>
void look_row(const uint8_t *px, int c, int w, const uint16_t *depth, uint8_t *d8, LookSum *sum) {
    const unsigned full = Wide ? 65535 : 255;
    const auto *s16 = reinterpret_cast<const uint16_t *>(px);
    const uint8_t *s8 = px;
    auto grey8 = [&](size_t i) -> unsigned {
        return Wide ? (s16[i] * 255u + 32767u) / 65535u : s8[i];
    };
    // Each measure a loop of its own over the row, which the compiler runs
    // many pixels at a time.
    uint8_t lo = 255, hi = 0;
    for (int x = 0; x < w; ++x) {
        // v * 255 / 65535 rounded: the division as shifts, exact for every
        // 16-bit v.
        const uint32_t d = depth[x], t = (d << 8) - d + 32767u;
        const uint8_t v = uint8_t((t + 1 + (t >> 16)) >> 16);
        d8[x] = v, lo = std::min(lo, v), hi = std::max(hi, v);
    }
    sum->lo = std::min(sum->lo, int(lo)), sum->hi = std::max(sum->hi, int(hi));
    uint32_t moves = 0; // at most 16384 * 255 a row
    for (int x = 1; x < w; ++x) moves += uint32_t(std::abs(int(d8[x]) - int(d8[x - 1])));
    sum->moves += moves;
    if (c >= 3)
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(x) * size_t(c);
            unsigned r = grey8(p), g = grey8(p + 1), b = grey8(p + 2);
            // Beyond the noise of a grey picture saved as colour (JPEG).
            if (std::max({r, g, b}) - std::min({r, g, b}) > 16) ++sum->coloured;
        }
    if (c == 2 || c == 4)
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(x) * size_t(c) + size_t(c) - 1;
            if ((Wide ? s16[p] : s8[p]) < full) sum->shaped = true;
        }
}

void look_row(const uint8_t *px, int c, bool wide, int w, const uint16_t *depth, uint8_t *d8,
              LookSum *sum) {
    if (wide)
        look_row<true>(px, c, w, depth, d8, sum);
    else
        look_row<false>(px, c, w, depth, d8, sum);
}

// looked: the look of a w x h picture from its rows' sums.
ImageLook looked(const LookSum *sums, size_t n_sums, int w, int h) {
    ImageLook look;
    uint64_t moves = 0;
    size_t coloured = 0;
    look.lo = 255, look.hi = 0;
    for (size_t k = 0; k < n_sums; ++k) {
        const LookSum &sum = sums[k];
        look.lo = std::min(look.lo, sum.lo), look.hi = std::max(look.hi, sum.hi);
        moves += sum.moves, coloured += sum.coloured;
        look.shaped = look.shaped || sum.shaped;
    }
    look.colour = coloured * 1000 >= size_t(w) * size_t(h);
    if (w > 1) look.contrast = double(moves) / (double(w - 1) * h);
    return look;
}

} // namespace

ImageLook image_look(const Image &im) {
    return image_look(im, image_depth(im).data());
}

ImageLook image_look(const Image &im, const uint16_t *depth) {
    const size_t n = size_t(im.w) * size_t(im.h);
    if (!n) return ImageLook();
    const size_t row_bytes = size_t(im.w) * size_t(im.channels) * (im.bits == 16 ? 2 : 1);
    std::vector<LookSum> sums(shares_for(n));
    in_shares(sums.size(), [&](size_t k, size_t shares) {
        LookSum sum; // here, and into sums at the end: shares side by side would share lines
        const int y0 = int(size_t(im.h) * k / shares), y1 = int(size_t(im.h) * (k + 1) / shares);
        std::vector<uint8_t> row8(static_cast<size_t>(im.w));
        for (int y = y0; y < y1; ++y)
            look_row(im.px.data() + size_t(y) * row_bytes, im.channels, im.bits == 16, im.w,
                     depth + size_t(y) * size_t(im.w), row8.data(), &sum);
        sums[k] = sum;
    });
    return looked(sums.data(), sums.size(), im.w, im.h);
}

// ---- depth maps read a row at a time ----------------------------------------------------

struct DepthReader::Png {
    FileBytes file;
    Spng s{0};
    int fmt = SPNG_FMT_PNG;
};

DepthReader::DepthReader() = default;
DepthReader::~DepthReader() = default;

Refusal DepthReader::open(const char *name, const SizeRule &fits) {
    picture = Image();
    png_.reset();
    try {
        auto png = std::make_unique<Png>();
        if (Refusal r = read_picture_file(name, &picture, fits, &png->file)) return r;
        const uint8_t *data = png->file.buf.get();
        const size_t n = png->file.size;
        spng_ctx *c = png->s.c;
        spng_ihdr ih;
        if (is_png(data, n) && c && !spng_set_chunk_limits(c, PNG_CHUNK_MAX, PNG_CACHE_MAX) &&
            !spng_set_png_buffer(c, data, n) && !spng_get_ihdr(c, &ih) &&
            ih.interlace_method == 0 && ih.color_type != SPNG_COLOR_TYPE_INDEXED) {
            // As png_decode takes such a picture, up to its first row.
            Image &im = picture;
            im.kind = "PNG";
            im.w = int(ih.width > 1u << 30 ? 1u << 30 : ih.width);
            im.h = int(ih.height > 1u << 30 ? 1u << 30 : ih.height);
            if (Refusal r = sized(im.w, im.h, fits)) return r;
            const int type = ih.color_type, depth = ih.bit_depth;
            im.channels = type == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
                          : type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                          : type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                                                    : 4;
            im.bits = depth == 16 ? 16 : 8;
            png->fmt = im.channels == 1 && depth < 8 ? SPNG_FMT_G8 : SPNG_FMT_PNG;
            size_t len;
            if (int e = spng_decoded_image_size(c, png->fmt, &len)) return png_refused(e);
            if (len != size_t(im.w) * size_t(im.h) * size_t(im.channels) * size_t(im.bits / 8))
                return PNG_DAMAGED;
            if (int e = spng_decode_image(c, nullptr, 0, png->fmt, SPNG_DECODE_PROGRESSIVE))
                return png_refused(e);
            png_ = std::move(png);
            return PICTURE_OK;
        }
        // Any other picture is decoded whole, here.
        return image_decode(data, n, &picture, fits);
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
}

Refusal DepthReader::rows(uint16_t *z, ImageLook *look, const std::function<void(int)> &in) {
    Image &im = picture;
    if (!png_) {
        image_depth(im, z);
        *look = image_look(im, z);
        Samples().swap(im.px);
        if (in) in(im.h);
        return PICTURE_OK;
    }
    std::unique_ptr<Png> png = std::move(png_);
    const size_t w = size_t(im.w), row_bytes = w * size_t(im.channels) * size_t(im.bits / 8);
    Samples row(row_bytes);
    std::vector<uint8_t> row8(w);
    LookSum sum;
    for (int y = 0; y < im.h; ++y) {
        const int e = spng_decode_row(png->s.c, row.data(), row_bytes);
        if (e && (e != SPNG_EOI || y != im.h - 1)) return png_refused(e ? e : SPNG_EOF);
        uint16_t *d = z + size_t(y) * w;
        if (im.bits == 16)
            depth_of(reinterpret_cast<const uint16_t *>(row.data()), im.channels, 0, w, d);
        else
            depth_of(row.data(), im.channels, 0, w, d);
        look_row(row.data(), im.channels, im.bits == 16, im.w, d, row8.data(), &sum);
        // Told in steps of a few rows, which is all a band waits for.
        if (in && ((y & 7) == 7 || y == im.h - 1)) in(y + 1);
    }
    *look = looked(&sum, 1, im.w, im.h);
    return PICTURE_OK;
}

std::vector<uint8_t> image_depth8(const Image &im) {
    std::vector<uint16_t> d = image_depth(im);
    std::vector<uint8_t> o(d.size());
    for (size_t i = 0; i < d.size(); ++i) o[i] = uint8_t((d[i] * 255u + 32767u) / 65535u);
    return o;
}

std::vector<uint8_t> image_rgb(const Image &im) {
    size_t n = size_t(im.w) * size_t(im.h);
    std::vector<uint8_t> o(n * 3);
    int c = im.channels;
    const auto *s16 = reinterpret_cast<const uint16_t *>(im.px.data());
    auto at = [&](size_t i) -> uint8_t {
        return im.bits == 16 ? uint8_t((s16[i] * 255u + 32767u) / 65535u) : im.px[i];
    };
    for (size_t i = 0; i < n; ++i) {
        size_t p = i * size_t(c);
        if (c <= 2)
            o[3 * i] = o[3 * i + 1] = o[3 * i + 2] = at(p);
        else
            o[3 * i] = at(p), o[3 * i + 1] = at(p + 1), o[3 * i + 2] = at(p + 2);
    }
    return o;
}

// ---- 256 colours -------------------------------------------------------------------

namespace {

uint32_t key(const uint8_t *p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// libimagequant runs on OpenMP, whose runtime ends the process (status 1)
// when it cannot start a thread, as under a memory limit. One thread starts
// none, and costs nothing: a 256 x 16384 texture of random colours took 2.6 s
// on one against 6.0 s on fifteen, to the same bytes. Weak, as it is the
// library's runtime, loaded with it, that defines it.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

// room: whether n bytes can be had at the moment. libimagequant does not
// check every allocation of its histogram, and crashes when one fails: the
// room for its largest, the picture in floating point (16 bytes a pixel), is
// asked for first, so that a shortage is met here. (Called through a volatile
// pointer, so that the compiler keeps the allocation it cannot see used.)
bool room(size_t n) {
    void *(*volatile get)(size_t) = std::malloc;
    void *p = get(n);
    std::free(p);
    return p != nullptr;
}

// Liq: libimagequant's objects, released in order.
struct Liq {
    Liq() {
        if (omp_set_num_threads) omp_set_num_threads(1);
    }
    liq_attr *attr = liq_attr_create();
    liq_image *image = nullptr;
    liq_result *result = nullptr;
    std::vector<uint8_t> rgba;
    ~Liq() {
        if (result) liq_result_destroy(result);
        if (image) liq_image_destroy(image);
        if (attr) liq_attr_destroy(attr);
    }
    bool load(const uint8_t *rgb, int w, int h) {
        if (!attr) return false;
        size_t n = size_t(w) * size_t(h);
        rgba.resize(n * 4);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&rgba[4 * i], rgb + 3 * i, 3), rgba[4 * i + 3] = 255;
        image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
        return image != nullptr && room(n * 16 + (size_t(1) << 20));
    }
};

} // namespace

Refusal image_quantize(const uint8_t *rgb, int w, int h, std::vector<uint8_t> *index,
                       uint8_t pal[256][3], int *ncolours) {
    size_t n = size_t(w) * size_t(h);
    try {
        index->assign(n, 0);
        std::memset(pal, 0, 256 * 3);
        // Few colours: kept exactly, in the order they first appear.
        std::unordered_map<uint32_t, int> seen;
        size_t i = 0;
        for (; i < n; ++i) {
            auto it = seen.find(key(rgb + 3 * i));
            if (it == seen.end()) {
                if (seen.size() == 256) break;
                int k = int(seen.size());
                it = seen.emplace(key(rgb + 3 * i), k).first;
                std::memcpy(pal[k], rgb + 3 * i, 3);
            }
            (*index)[i] = uint8_t(it->second);
        }
        if (i == n) {
            *ncolours = int(seen.size());
            return PICTURE_OK;
        }
        Liq q;
        if (!q.load(rgb, w, h)) return PICTURE_MEMORY;
        liq_set_max_colors(q.attr, 256);
        if (liq_image_quantize(q.image, q.attr, &q.result) != LIQ_OK) return PICTURE_MEMORY;
        liq_set_dithering_level(q.result, 1.0f);
        if (liq_write_remapped_image(q.result, q.image, index->data(), n) != LIQ_OK)
            return PICTURE_MEMORY;
        const liq_palette *p = liq_get_palette(q.result);
        *ncolours = int(p->count);
        for (unsigned k = 0; k < p->count; ++k)
            pal[k][0] = p->entries[k].r, pal[k][1] = p->entries[k].g, pal[k][2] = p->entries[k].b;
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
    return PICTURE_OK;
}

Refusal image_remap(const uint8_t *rgb, int w, int h, const uint8_t pal[][3], int ncolours,
                    std::vector<uint8_t> *index) {
    size_t n = size_t(w) * size_t(h);
    try {
        index->assign(n, 0);
        if (ncolours <= 1) return PICTURE_OK;
        // The palette's distinct colours, each with its first index.
        std::unordered_map<uint32_t, int> at;
        std::vector<int> first;
        for (int k = 0; k < ncolours; ++k)
            if (at.emplace(key(pal[k]), k).second) first.push_back(k);
        // Pixels of the palette's own colours map exactly.
        size_t i = 0;
        for (; i < n; ++i) {
            auto it = at.find(key(rgb + 3 * i));
            if (it == at.end()) break;
            (*index)[i] = uint8_t(it->second);
        }
        if (i == n) return PICTURE_OK;
        if (first.size() == 1) {
            index->assign(n, uint8_t(first[0]));
            return PICTURE_OK;
        }
        // Others through libimagequant, with the palette fixed: as many
        // colours as it has, so that none is added.
        Liq q;
        if (!q.load(rgb, w, h)) return PICTURE_MEMORY;
        for (int k : first)
            liq_image_add_fixed_color(q.image, liq_color{pal[k][0], pal[k][1], pal[k][2], 255});
        liq_set_max_colors(q.attr, int(first.size()));
        if (liq_image_quantize(q.image, q.attr, &q.result) != LIQ_OK) return PICTURE_MEMORY;
        liq_set_dithering_level(q.result, 0.0f);
        if (liq_write_remapped_image(q.result, q.image, index->data(), n) != LIQ_OK)
            return PICTURE_MEMORY;
        // Its palette may be in another order: back to the given one's indices.
        const liq_palette *p = liq_get_palette(q.result);
        uint8_t back[256] = {};
        for (unsigned k = 0; k < p->count; ++k) {
            const liq_color &c = p->entries[k];
            int best = first[0];
            long bestd = -1;
            for (int j : first) {
                long dr = long(pal[j][0]) - c.r, dg = long(pal[j][1]) - c.g,
                     db = long(pal[j][2]) - c.b;
                long d = dr * dr + dg * dg + db * db;
                if (bestd < 0 || d < bestd) bestd = d, best = j;
            }
            back[k] = uint8_t(best);
        }
        for (size_t j = 0; j < n; ++j) (*index)[j] = back[(*index)[j]];
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
    return PICTURE_OK;
}

// ---- writing ---------------------------------------------------------------------------

namespace {

// replaced: a refusal for what plat_replace answered.
Refusal replaced(int r) {
    return r == 0   ? PICTURE_OK
           : r == 2 ? PICTURE_PROTECTED
           : r == 3 ? PICTURE_SPECIAL
                    : PICTURE_WRITE;
}

} // namespace

Refusal image_replace(const char *name, const uint8_t *data, size_t n) {
    return replaced(plat_replace(name, data, long(n)));
}

namespace {

// per_metre: a resolution in dots an inch as pixels a metre.
uint32_t per_metre(double dpi) {
    return uint32_t(std::lround(dpi / 0.0254));
}

// The PNG writer. Rows are filtered with one fixed filter (Up for colour,
// whose rows resemble the rows above them; None for palette indices) rather
// than every filter tried on every row, and compressed by ISA-L's igzip at
// its fastest level: together a fraction of the time of libspng's choice, in
// files about a tenth larger, since a stereogram's repeats lie within a row. The rows are cut into
// bands of a size set by the width alone, each filtered and compressed on its own (its first row
// with Sub, as the row above may not be drawn yet) and ended by a sync flush on a whole byte, so
// that the bands join into the one stream PNG wants in the same bytes
// whichever thread made each, and in whatever order.

constexpr size_t PNG_BAND = size_t(1) << 17; // bytes of rows compressed as one, about

void put32(uint8_t *o, uint32_t v) {
    o[0] = uint8_t(v >> 24), o[1] = uint8_t(v >> 16), o[2] = uint8_t(v >> 8), o[3] = uint8_t(v);
}
void put32(std::vector<uint8_t> &o, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    o.insert(o.end(), b, b + 4);
}

// chunk: a PNG chunk of type and n bytes of data, with its length and CRC.
void chunk(std::vector<uint8_t> &o, const char *type, const uint8_t *data, size_t n) {
    put32(o, uint32_t(n));
    size_t at = o.size();
    o.insert(o.end(), type, type + 4);
    if (n) o.insert(o.end(), data, data + n);
    put32(o, uint32_t(crc32(0, o.data() + at, uInt(n + 4))));
}

// upper_clear: igzip's wide-vector code may leave the upper halves of the
// vector registers set, and then every plain SSE instruction after it, as in
// the renderer's rows drawn next on the same thread, waits on them: the
// fused job drew its rows at less than half speed until this was added.
void upper_clear() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper");
#endif
}

// seal: the CRC that ends a whole chunk c.
void seal(uint8_t *c, size_t size) {
    const size_t len = size - 12;
    // ISA-L's CRC, the same as zlib's, many bytes a step.
    put32(c + 8 + len, crc32_gzip_refl(0, c + 4, len + 4));
    upper_clear();
}

} // namespace

// Deflater: a compressor's level buffer and a band's filtered rows, kept
// from band to band: one a thread at work, taken from the spares and given
// back. (Not one a thread of its own: a thread's objects with destructors
// need memory that glibc, when it finds none, ends the process for.)
struct PngBands::Deflater {
    std::vector<uint8_t> level, rows;
};

// A band's IDAT chunk, whole: its length, type, data and CRC, the first
// band's data led by the zlib header and the last's followed by the checksum
// of all the filtered rows: size bytes at data, in the band's slot of the
// bands' room, or in room of its own where that cannot be had.
struct PngBands::Band {
    uint8_t *data = nullptr;
    size_t size = 0;
    Samples own;
    uint32_t adler = 1; // of its filtered rows
    std::atomic<bool> ok{false};
};

PngBands::PngBands(int w, int h, const uint8_t pal[][3], int ncolours, double dpi)
    : w_(w), h_(h), indexed_(pal != nullptr), ncolours_(ncolours), dpi_(dpi) {
    if (pal) std::memcpy(pal_, pal, size_t(std::clamp(ncolours, 1, 256)) * 3);
    const size_t stride = size_t(w) * (indexed_ ? 1 : 3);
    rows =
        int(std::clamp<size_t>(PNG_BAND / std::max<size_t>(stride, 1), 1, size_t(std::max(h, 1))));
    count = std::max(1, (h + rows - 1) / rows); // a picture with no rows has one band, empty
    bands_ = std::make_unique<Band[]>(size_t(count));
    // One block for all the bands' chunks, a slot a band, each room for rows
    // that do not compress: stored blocks, a few bytes each 64 KiB, and the
    // flush's empty block. Never cleared: only the pages the chunks fill
    // cost memory, where a cleared block a band made the pages of more than
    // twice the file.
    const size_t n = size_t(rows) * (stride + 1);
    slot_ = 8 + 2 + n + n / 1024 + 64 + 4 + 4;
    try {
        slots_.resize(slot_ * size_t(count));
    } catch (const std::bad_alloc &) { // each band then takes room of its own
    }
    // The chunks before the data.
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    head_.insert(head_.end(), SIGNATURE, SIGNATURE + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w_)), put32(ihdr, uint32_t(h_));
    const uint8_t rest[5] = {8, uint8_t(indexed_ ? 3 : 2), 0, 0, 0};
    ihdr.insert(ihdr.end(), rest, rest + 5);
    chunk(head_, "IHDR", ihdr.data(), ihdr.size());
    if (indexed_) {
        std::vector<uint8_t> plte;
        for (int i = 0; i < std::max(1, ncolours_); ++i)
            plte.insert(plte.end(), pal_[i], pal_[i] + 3);
        chunk(head_, "PLTE", plte.data(), plte.size());
    }
    if (dpi_ > 0) { // the resolution, so that the picture prints at its true size
        std::vector<uint8_t> phys;
        put32(phys, per_metre(dpi_)), put32(phys, per_metre(dpi_));
        phys.push_back(1); // a metre
        chunk(head_, "pHYs", phys.data(), phys.size());
    }
}

PngBands::~PngBands() {
    if (stream_ >= 0) plat_stream_drop(stream_); // a file never finished leaves no trace
}

bool PngBands::band(int i, const uint8_t *px) {
    Band &b = bands_[size_t(i)]; // not made yet: ok is false
    std::unique_ptr<Deflater> taken;
    try {
        {
            std::lock_guard<std::mutex> hold(spare_lock_);
            if (!spare_.empty()) taken = std::move(spare_.back()), spare_.pop_back();
        }
        if (!taken) taken = std::make_unique<Deflater>();
        Deflater &d = *taken;
        const size_t stride = size_t(w_) * (indexed_ ? 1 : 3), bpp = indexed_ ? 1 : 3;
        const int first = i * rows, last = std::min(h_, first + rows);
        const size_t n = size_t(last - first) * (stride + 1);
        d.rows.resize(n);
        for (int y = first; y < last; ++y) {
            uint8_t *o = d.rows.data() + size_t(y - first) * (stride + 1);
            const uint8_t *r = px + size_t(y - first) * stride;
            if (indexed_) {
                o[0] = 0;
                std::memcpy(o + 1, r, stride);
            } else if (y == first) { // Sub: what is left of each byte
                o[0] = 1;
                std::memcpy(o + 1, r, bpp);
                for (size_t k = bpp; k < stride; ++k) o[1 + k] = uint8_t(r[k] - r[k - bpp]);
            } else { // Up
                o[0] = 2;
                for (size_t k = 0; k < stride; ++k) o[1 + k] = uint8_t(r[k] - r[k - stride]);
            }
        }
        b.adler = isal_adler32(1, d.rows.data(), n); // zlib's checksum, in wide vectors
        upper_clear();
        const bool head = i == 0, tail = i == count - 1;
        uint8_t *out;
        size_t room;
        if (!slots_.empty()) {
            out = slots_.data() + size_t(i) * slot_, room = slot_;
        } else {
            room = 8 + 2 + n + n / 1024 + 64 + 4 + 4;
            b.own.resize(room);
            out = b.own.data();
        }
        if (d.level.empty()) d.level.resize(ISAL_DEF_LVL1_DEFAULT);
        isal_zstream z;
        isal_deflate_init(&z);
        z.level = 1;
        z.level_buf = d.level.data();
        z.level_buf_size = uint32_t(d.level.size());
        z.end_of_stream = tail;
        z.flush = tail ? NO_FLUSH : SYNC_FLUSH;
        z.next_in = d.rows.data();
        z.avail_in = uint32_t(n);
        const size_t start = 8 + (head ? 2 : 0);
        int r;
        for (;;) {
            z.next_out = out + start + z.total_out;
            z.avail_out = uint32_t(room - 4 - start - z.total_out);
            r = isal_deflate(&z);
            upper_clear();
            if (r != COMP_OK ||
                (z.avail_out && !z.avail_in && (!tail || z.internal_state.state == ZSTATE_END)))
                break;
            Samples more(room * 2); // the band's own, twice as large
            std::memcpy(more.data(), out, start + z.total_out);
            b.own = std::move(more);
            out = b.own.data(), room = b.own.size();
        }
        if (r != COMP_OK) throw std::bad_alloc(); // never met with these settings: no file
        size_t len = (head ? 2 : 0) + z.total_out + (tail ? 4 : 0);
        b.data = out, b.size = 8 + len + 4;
        uint8_t *c = b.data;
        put32(c, uint32_t(len));
        std::memcpy(c + 4, "IDAT", 4);
        if (head) c[8] = 0x78, c[9] = 0x01; // deflate, a 32 KiB window, the fastest level
        if (!tail) seal(b.data, b.size);
        b.ok = true;
        if (stream_ >= 0) send_some();
    } catch (const std::bad_alloc &) {
    }
    if (taken) try {
            std::lock_guard<std::mutex> hold(spare_lock_);
            spare_.push_back(std::move(taken));
        } catch (const std::bad_alloc &) {
        }
    return b.ok;
}

// send_some: a thread that finds another writing the file leaves its band to
// it rather than waiting, and goes on drawing. The writer looks again once
// it has let go, for a band made meanwhile that would otherwise wait for the
// next; one missed even so goes with the next band, or at the end.
void PngBands::send_some() {
    while (lock_.try_lock()) {
        send();
        const bool failed = !stream_ok_; // then nothing more is written
        lock_.unlock();
        const int next = streamed_.load();
        if (failed || next >= count - 1 || !bands_[size_t(next)].ok) return;
    }
}

void PngBands::send() {
    // The last band waits for the checksum of all the others.
    for (; streamed_ < count - 1 && bands_[size_t(streamed_)].ok && stream_ok_; ++streamed_) {
        const Band &b = bands_[size_t(streamed_)];
        stream_ok_ = plat_stream_write(stream_, b.data, long(b.size)) == 0;
    }
}

bool PngBands::stream(const char *name) {
    if (stream_ >= 0) return false;
    stream_ = plat_stream_begin(name);
    stream_ok_ = stream_ >= 0 && plat_stream_write(stream_, head_.data(), long(head_.size())) == 0;
    return stream_ >= 0;
}

static const uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

Refusal PngBands::write(const char *name, const uint8_t *px) {
    try {
        // A band whose thread found no memory is made here, which needs little.
        const size_t stride = size_t(w_) * (indexed_ ? 1 : 3);
        for (int i = 0; i < count; ++i)
            if (!bands_[size_t(i)].ok && (!px || !band(i, px + size_t(i) * size_t(rows) * stride)))
                return PICTURE_MEMORY;
        uint32_t adler = 1; // of all the filtered rows
        for (int i = 0; i < count; ++i) {
            const Band &b = bands_[size_t(i)];
            const int n = std::min(rows, h_ - i * rows);
            adler = i ? uint32_t(adler32_combine(adler, b.adler, z_off_t(size_t(n) * (stride + 1))))
                      : b.adler;
        }
        // The checksum closes the last band's chunk, whose CRC then covers it.
        Band &last = bands_[size_t(count - 1)];
        put32(last.data + last.size - 8, adler);
        seal(last.data, last.size);
        if (stream_ >= 0) {
            // What is left, after the bands written while they were drawn.
            std::lock_guard<std::mutex> hold(lock_);
            send();
            for (; streamed_ < count && stream_ok_; ++streamed_) {
                const Band &b = bands_[size_t(streamed_)];
                stream_ok_ = plat_stream_write(stream_, b.data, long(b.size)) == 0;
            }
            stream_ok_ = stream_ok_ && plat_stream_write(stream_, IEND, long(sizeof IEND)) == 0;
            const int h = stream_;
            stream_ = -1;
            if (stream_ok_ && plat_stream_end(h) == 0) return PICTURE_OK;
            if (!stream_ok_) plat_stream_drop(h);
            // A file that could not be streamed is written whole, the
            // ordinary way, which says why it cannot be where it cannot.
        }
        // The bands' chunks are written from where they were made.
        std::vector<PlatPart> parts;
        parts.push_back({head_.data(), long(head_.size())});
        for (int i = 0; i < count; ++i)
            parts.push_back({bands_[size_t(i)].data, long(bands_[size_t(i)].size)});
        parts.push_back({IEND, long(sizeof IEND)});
        return replaced(plat_replace_parts(name, parts.data(), int(parts.size())));
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
}

namespace {

Refusal png_write(const char *name, int w, int h, const uint8_t *px, const uint8_t pal[][3],
                  int ncolours, double dpi = 0) {
    try {
        PngBands png(w, h, pal, ncolours, dpi);
        std::atomic<int> next{0};
        auto work = [&] {
            const size_t stride = size_t(w) * (pal ? 1 : 3);
            for (int i; (i = next.fetch_add(1)) < png.count;)
                png.band(i, px + size_t(i) * size_t(png.rows) * stride);
        };
        std::vector<std::thread> pool;
        try { // where no thread starts, this one does the bands left
            for (int i = 1; i < std::min(plat_cpus(), png.count); ++i) pool.emplace_back(work);
        } catch (...) {
        }
        work();
        for (auto &t : pool) t.join();
        return png.write(name, px);
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
}

// bmp_file: a BMP file of bits 8 (a 256-entry table from pal) or 24.
Refusal bmp_file(const char *name, int w, int h, const uint8_t *px, int bits,
                 const uint8_t pal[][3], int ncolours, double dpi = 0) {
    size_t stride = bmp_stride(w, bits);
    size_t head = bits == 8 ? BMP_HEAD_8 : BMP_HEADERS, size = head + stride * size_t(h);
    std::vector<uint8_t> f;
    try {
        f.assign(size, 0);
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
    uint8_t *p = f.data();
    uint8_t resolution[8] = {};
    for (int i = 0; i < 8; ++i) resolution[i] = uint8_t(per_metre(dpi) >> (8 * (i % 4)));
    bmp_put_headers(p, BmpOut{w, h, bits, nullptr, dpi > 0 ? resolution : nullptr, nullptr});
    if (bits == 8) {
        for (int i = 0; i < ncolours && i < 256; ++i)
            p[BMP_HEADERS + 4 * i] = pal[i][2], p[BMP_HEADERS + 1 + 4 * i] = pal[i][1],
                                p[BMP_HEADERS + 2 + 4 * i] = pal[i][0];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t *o = p + head + size_t(h - 1 - y) * stride;
        if (bits == 8) {
            std::memcpy(o, px + size_t(y) * size_t(w), size_t(w));
            continue;
        }
        const uint8_t *s = px + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x, s += 3, o += 3) o[0] = s[2], o[1] = s[1], o[2] = s[0];
    }
    return image_replace(name, p, size);
}

} // namespace

Refusal image_write_png(const char *name, int w, int h, const uint8_t *rgb, double dpi) {
    return png_write(name, w, h, rgb, nullptr, 0, dpi);
}
Refusal image_write_png8(const char *name, int w, int h, const uint8_t *index,
                         const uint8_t pal[][3], int ncolours, double dpi) {
    return png_write(name, w, h, index, pal, ncolours, dpi);
}
Refusal image_write_bmp24(const char *name, int w, int h, const uint8_t *rgb, double dpi) {
    try {
        BmpBands bmp(w, h, dpi);
        bmp.band(0, h, rgb);
        return bmp.write(name);
    } catch (const std::bad_alloc &) {
        return PICTURE_MEMORY;
    }
}

BmpBands::BmpBands(int w, int h, double dpi) : w_(w), h_(h) {
    const size_t stride = bmp_stride(w, 24);
    file_.resize(BMP_HEADERS + stride * size_t(h)); // unset: each row is written whole
    uint8_t resolution[8] = {};
    for (int i = 0; i < 8; ++i) resolution[i] = uint8_t(per_metre(dpi) >> (8 * (i % 4)));
    std::memset(file_.data(), 0, BMP_HEADERS);
    bmp_put_headers(file_.data(),
                    BmpOut{w, h, 24, nullptr, dpi > 0 ? resolution : nullptr, nullptr});
}

BmpBands::~BmpBands() {
    if (stream_ >= 0) plat_stream_drop(stream_); // a file never finished leaves no trace
}

void BmpBands::band(int y0, int y1, const uint8_t *rgb) {
    const size_t stride = bmp_stride(w_, 24), row = size_t(w_) * 3;
    for (int y = y0; y < y1; ++y) { // bottom row first, blue, green, red
        uint8_t *o = file_.data() + BMP_HEADERS + size_t(h_ - 1 - y) * stride;
        const uint8_t *s = rgb + size_t(y - y0) * row;
        for (size_t x = 0; x < row; x += 3) o[x] = s[x + 2], o[x + 1] = s[x + 1], o[x + 2] = s[x];
        std::memset(o + row, 0, stride - row);
    }
    if (stream_ < 0 || y1 <= y0) return;
    // The band's rows lie together in the file, the lowest first.
    const size_t at = BMP_HEADERS + size_t(h_ - y1) * stride;
    std::lock_guard<std::mutex> hold(lock_);
    stream_ok_ = stream_ok_ && plat_seek(stream_, long(at)) == long(at) &&
                 plat_stream_write(stream_, file_.data() + at, long(size_t(y1 - y0) * stride)) == 0;
}

bool BmpBands::stream(const char *name) {
    if (stream_ >= 0) return false;
    stream_ = plat_stream_begin(name);
    stream_ok_ = stream_ >= 0 && plat_stream_write(stream_, file_.data(), long(BMP_HEADERS)) == 0;
    return stream_ >= 0;
}

Refusal BmpBands::write(const char *name) {
    if (stream_ >= 0) {
        const int h = stream_;
        stream_ = -1;
        if (stream_ok_ && plat_stream_end(h) == 0) return PICTURE_OK;
        if (!stream_ok_) plat_stream_drop(h);
        // A file that could not be streamed is written whole, the ordinary
        // way, which says why it cannot be where it cannot.
    }
    return image_replace(name, file_.data(), file_.size());
}
Refusal image_write_bmp8(const char *name, int w, int h, const uint8_t *index,
                         const uint8_t pal[][3], int ncolours, double dpi) {
    return bmp_file(name, w, h, index, 8, pal, ncolours, dpi);
}

// ---- depth maps ------------------------------------------------------------------------

Refusal image_write_png16(const char *name, int w, int h, const uint16_t *grey) {
    Spng s(SPNG_CTX_ENCODER);
    if (!s.c) return PICTURE_MEMORY;
    spng_set_option(s.c, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ih{uint32_t(w), uint32_t(h), 16, SPNG_COLOR_TYPE_GRAYSCALE, 0, 0, 0};
    if (spng_set_ihdr(s.c, &ih)) return PICTURE_WRITE;
    // libspng takes 16-bit samples in the machine's own byte order.
    const size_t len = size_t(w) * size_t(h) * 2;
    if (spng_encode_image(s.c, grey, len, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return PICTURE_MEMORY;
    size_t n;
    int err;
    void *out = spng_get_png_buffer(s.c, &n, &err);
    if (!out) return PICTURE_MEMORY;
    Refusal r = image_replace(name, static_cast<const uint8_t *>(out), n);
    std::free(out);
    return r;
}
