// Pictures as people have them: PNG, JPEG, PGM/PPM/PAM and every BMP, read
// through the platform's file services and decoded from memory with Debian's
// codec libraries; true-colour and palette output files; the reduction of a
// picture to 256 colours. Only the batch tool links this (tavrino_codecs): the
// window program reads palette BMP files alone, with bmp_read. A file's name
// is as the file services take it: the system's own bytes once the batch tool
// has called plat_names_as_given.
#pragma once

#include "pictures/refusal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The largest picture read or written, across and down.
constexpr int IMAGE_SIZE_MAX = 16384;

// Uninitialised: an allocator whose elements start with no value, so that the
// room taken for a picture costs memory only as its rows are decoded into it:
// a file that announces a large picture and ends early costs what it filled.
template <class T> struct Uninitialised : std::allocator<T> {
    template <class U> struct rebind { using other = Uninitialised<U>; };
    Uninitialised() = default;
    template <class U> Uninitialised(const Uninitialised<U> &) noexcept {}
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};
// Samples: a picture's bytes, left unset until the decoder writes them.
using Samples = std::vector<uint8_t, Uninitialised<uint8_t>>;

// Image: a decoded picture. Samples are stored top row first, w * channels a
// row, no padding; 16-bit samples as native uint16_t (two bytes of px each).
// A palette picture (palette PNG, 1-, 4- or 8-bit BMP) also keeps its
// indices and colours; its px then holds the colours, 8-bit RGB.
struct Image {
    int w = 0, h = 0;         // after PICTURE_TOO_BIG or PICTURE_RULE: the sizes announced
    int channels = 0;         // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bits = 8;             // 8 or 16 a sample
    Samples px;               // the samples
    bool indexed = false;     // the file has a palette
    Samples index;            // w * h indices, top row first, when indexed
    uint8_t pal[256][3] = {}; // the palette's colours, r g b; entries past ncolours 0
    int ncolours = 0;         // how many the file gives
    const char *kind = "";    // "PNG", "JPEG", "PNM", "BMP"

    // sample: channel c of pixel (x, y), 0 to 65535 for 16 bits, 0 to 255 for 8.
    unsigned sample(int x, int y, int c) const {
        size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c);
        if (bits == 16) return reinterpret_cast<const uint16_t *>(px.data())[i];
        return px[i];
    }
};

// SizeRule: whether a job can use a picture of w x h pixels. A picture that
// breaks it is not decoded: its reader stops at the header that gives the
// sizes, with PICTURE_RULE, and the caller says which of its rules failed.
using SizeRule = std::function<bool(int w, int h)>;

// image_read: reads the named file into out; PICTURE_OK, or why not
// (a refused picture allocates nothing for its pixels). Sizes over
// IMAGE_SIZE_MAX are PICTURE_TOO_BIG, then those that fits (when given)
// refuses PICTURE_RULE, both before any pixel is decoded.
Refusal image_read(const char *name, Image *out, const SizeRule &fits = {});
// image_decode: the same from bytes in memory.
Refusal image_decode(const uint8_t *data, size_t n, Image *out, const SizeRule &fits = {});
// image_announced: the width and height the header at data gives, read from
// its first bytes without decoding; false when they are not there (a kind
// not read here, or a JPEG whose frame header comes late).
bool image_announced(const uint8_t *data, size_t n, long *w, long *h);

// The luma weights of red, green and blue (Rec. 601: 0.299, 0.587, 0.114) in
// 65536ths, summing to 65536: a colour's depth. The page's Studio is built
// with these same numbers, read from this line by web/CMakeLists.txt.
constexpr uint32_t IMAGE_LUMA[3] = {19595, 38470, 7471};

// image_depth: 0 (far) to 65535 (near) a pixel, top row first: the grey
// value, or the luminance of a colour (IMAGE_LUMA), as if the picture lay
// over black: a transparent pixel is far, a translucent one scaled by its
// alpha; 8-bit values v become v * 257.
std::vector<uint16_t> image_depth(const Image &im);
// The same into d, w * h values, which need not be cleared first: the
// threads that convert a large map are then the first to touch its pages.
void image_depth(const Image &im, uint16_t *d);
// image_depth8: image_depth rounded to 0 to 255 (v * 255 / 65535).
std::vector<uint8_t> image_depth8(const Image &im);
// ImageLook: what a picture suggests it is, for the batch tool's warnings.
struct ImageLook {
    bool colour = false; // some pixels (one in a thousand) far from grey
    bool shaped = false; // some pixels less than opaque
    double contrast = 0; // mean difference of neighbours across, in 8-bit greys
    int lo = 0, hi = 0;  // the least and the largest depth (image_depth8)
};
// image_look: how im looks: a texture is often colourful and busy, a depth
// map grey and smooth.
ImageLook image_look(const Image &im);
// The same from im's image_depth, when the caller has it already.
ImageLook image_look(const Image &im, const uint16_t *depth);
// DepthReader: a depth map read from a file, its rows made depth as they
// are decoded, so that the first rows can be used before the last are in (a
// PNG that is not interlaced nor a palette one; any other picture is decoded
// whole first).
class DepthReader {
  public:
    DepthReader();
    ~DepthReader();
    // open: reads the named file and its header: PICTURE_OK, or the refusal
    // image_read gives before it decodes a pixel; picture holds the sizes,
    // or those a refused file announced (and for a picture decoded whole,
    // what image_read gives).
    Refusal open(const char *name, const SizeRule &fits = {});
    Image picture;
    // rows: after open, the picture's image_depth into z (picture.w *
    // picture.h values), with in(n) told on this thread each time its first
    // n rows are in z, and its image_look; PICTURE_OK, or the refusal
    // image_read gives for the same file (the rows after the fault left as
    // they were). Throws std::bad_alloc without memory for a row.
    Refusal rows(uint16_t *z, ImageLook *look, const std::function<void(int)> &in);

    // by_rows: after open, whether rows decodes a row at a time (else the
    // picture is decoded whole already, and rows only makes it depth).
    bool by_rows() const { return png_ != nullptr; }

  private:
    struct Png;
    std::unique_ptr<Png> png_; // the decoder of a PNG read a row at a time
};

// image_rgb: the picture as 8-bit RGB, top row first; grey repeated in the
// three channels, 16-bit samples rounded (v * 255 / 65535), alpha dropped.
std::vector<uint8_t> image_rgb(const Image &im);

// image_quantize: at most 256 colours for w x h RGB pixels: one index a
// pixel into pal, ncolours entries. A picture of 256 colours or fewer keeps
// them exactly; one of more is reduced by libimagequant, dithered.
// PICTURE_OK or PICTURE_MEMORY.
Refusal image_quantize(const uint8_t *rgb, int w, int h, std::vector<uint8_t> *index,
                       uint8_t pal[256][3], int *ncolours);
// image_remap: w x h RGB pixels mapped to the nearest of the ncolours
// (1 to 256) colours of pal, without dithering, so that equal pixels stay
// equal. PICTURE_OK or PICTURE_MEMORY.
Refusal image_remap(const uint8_t *rgb, int w, int h, const uint8_t pal[][3], int ncolours,
                    std::vector<uint8_t> *index);

// Writers: each makes the whole file in memory and writes it to a temporary
// file beside name that replaces name only when all of it was written.
// PICTURE_OK, or PICTURE_MEMORY, PICTURE_WRITE, PICTURE_PROTECTED or PICTURE_SPECIAL (an earlier
// file is then left as it was). Rows are top row first, w * 3 bytes (RGB) or w bytes (indices)
// each. A dpi above 0 is written as the picture's resolution (a PNG's pHYs, a BMP's pixels a
// metre), so that it prints at its true size.
Refusal image_write_png(const char *name, int w, int h, const uint8_t *rgb, double dpi = 0);
Refusal image_write_bmp24(const char *name, int w, int h, const uint8_t *rgb, double dpi = 0);
Refusal image_write_png8(const char *name, int w, int h, const uint8_t *index,
                         const uint8_t pal[][3], int ncolours, double dpi = 0);
Refusal image_write_bmp8(const char *name, int w, int h, const uint8_t *index,
                         const uint8_t pal[][3], int ncolours, double dpi = 0);
// PngBands: a true-colour PNG (pal null) or a palette one, made band by band
// as each band's rows are drawn, on whatever thread has them: each band is
// compressed on its own, so the file's bytes are the same whichever thread
// made each band and in whatever order. image_write_png and image_write_png8
// make their files with it too, to the same bytes.
class PngBands {
  public:
    PngBands(int w, int h, const uint8_t pal[][3] = nullptr, int ncolours = 0, double dpi = 0);
    ~PngBands();
    int rows = 1;  // rows a band, the last fewer; set by the width alone
    int count = 0; // bands
    // band: compresses band i, rows i * rows on, at px (the band's first
    // row; w * 3 bytes, or w indices, a row, top row first); false without
    // memory. Two threads may each make a band, never the same one.
    bool band(int i, const uint8_t *px);
    // stream: from now on each band goes into the file as soon as it and
    // those before it are made, so that the file is written while the
    // picture is drawn; false, and the file is written whole by write, when
    // it cannot begin there. Called before any band is made.
    bool stream(const char *name);
    // write: once no band is being made, the file, written as the writers
    // below write; the bands not made are made here, from px, the whole
    // picture (without it, null, such a band is PICTURE_MEMORY).
    Refusal write(const char *name, const uint8_t *px);

  private:
    struct Band;
    struct Deflater;
    void send();      // the bands ready to be streamed, in order; under lock_
    void send_some(); // send, by whichever thread finds lock_ free
    std::vector<std::unique_ptr<Deflater>> spare_; // compressors no thread is using
    std::mutex spare_lock_;
    std::vector<uint8_t> head_;
    int stream_ = -1;              // the file being streamed
    bool stream_ok_ = true;        // and no write to it has failed
    std::atomic<int> streamed_{0}; // bands written to it
    std::mutex lock_;
    int w_, h_;
    bool indexed_;
    uint8_t pal_[256][3] = {};
    int ncolours_;
    double dpi_;
    std::unique_ptr<Band[]> bands_;
    Samples slots_; // the bands' chunks, slot_ bytes a band
    size_t slot_ = 0;
};
// BmpBands: a 24-bit BMP file made band by band as each band's rows are
// drawn, on whatever thread has them (never two on the same rows), to the
// bytes image_write_bmp24 writes, which makes its files with it.
class BmpBands {
  public:
    BmpBands(int w, int h, double dpi = 0); // throws std::bad_alloc without memory
    ~BmpBands();
    // band: rows y0 .. y1 - 1 of the picture, at rgb (row y0's first byte),
    // w * 3 bytes a row, top row first.
    void band(int y0, int y1, const uint8_t *rgb);
    // stream: from now on each band's rows go into the file where they
    // belong as soon as they are made, so that the file is written while the
    // picture is drawn; false, and the file is written whole by write, when
    // it cannot begin there. Called before any band is made.
    bool stream(const char *name);
    // write: once every row is in, the file, written as the writers above write.
    Refusal write(const char *name);

  private:
    int w_, h_;
    Samples file_;
    int stream_ = -1;       // the file being streamed
    bool stream_ok_ = true; // and no write to it has failed; both under lock_
    std::mutex lock_;
};
// image_write_png16: a 16-bit grey PNG, w * h values a row after another.
Refusal image_write_png16(const char *name, int w, int h, const uint16_t *grey);
// image_replace: writes n bytes as the named file that way.
Refusal image_replace(const char *name, const uint8_t *data, size_t n);
