// Palette BMP files as people's tools write them: every header version,
// short colour tables, RLE, top-down rows, 1-, 4- and 8-bit pixels. Of a file
// only what its headers name is read (headers, colour table, rows), once, and
// handed on in the one layout the program works with; the output is written
// from a header and rows in a few large writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

constexpr int ZAGLVK_SIZE = 1078;   // output header: file + info header + colour table
constexpr int BMP_PALETTE = 54;     // offset of the output's colour table
constexpr int BMP_SIZE_MAX = 32767; // widths and heights above this are not handled

constexpr int STEREO_OUT_MAX = 4096; // longest output name, its zero included
// stereo_out: the output file, CP866: "stereo.bmp" in the current folder, or
// the batch tool's -o name (shorter than STEREO_OUT_MAX).
extern const char *stereo_out;

// Why a file is not a picture the program can use (bmp_read's results).
enum BmpRefusal {
    BMP_OK = 0,
    BMP_NOFILE,    // cannot be opened: missing, not a regular file
    BMP_SIGNATURE, // does not begin with "BM"
    BMP_HEADER,    // an info header size of no known version
    BMP_COLOUR16,  // 16, 24 or 32 bits a pixel: colours, not palette indices
    BMP_COLOUR24,
    BMP_COLOUR32,
    BMP_BITS,        // another bit count than 1, 4 or 8
    BMP_BITFIELDS,   // bit-field compression
    BMP_JPEG,        // JPEG compression
    BMP_PNG,         // PNG compression
    BMP_COMPRESSION, // any other compression, or RLE that does not fit the bit count
    BMP_WIDTH,       // a negative width
    BMP_TOO_BIG,     // a width or height of 32768 or more
    BMP_MEMORY,      // no memory for the picture
    BMP_PROTECTED,   // the output is a file its user may not write
    BMP_WRITE,       // the output could not be written
};

// BmpRelease: gives back the bytes read of a file, and closes the file
// while its rows are still to be read (fd, -1 when they are all in).
struct BmpRelease {
    int fd = -1;
    void operator()(const uint8_t *p) const;
};

// Picture: a picture in the program's layout: bottom-up rows of gor bytes,
// each padded to a multiple of 4, and a 256-entry colour table.
struct Picture {
    int gor = 0, vert = 0;   // width and height
    int todiv = 0;           // row padding, 0 to 3
    uint8_t pal[256][4];     // colour table: blue, green, red, reserved; missing entries 0
    uint8_t reserved[4];     // the file header's two reserved words
    uint8_t resolution[8];   // horizontal and vertical resolution, 0 when the header has none
    uint8_t important[4];    // important colours, 0 when the header has none
    const uint8_t *rows = 0; // vert rows, bottom row first, gor + todiv bytes each
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<const uint8_t, BmpRelease>
        file;                             // the part of the file's bytes read
    long bytes_held = 0;                  // how many of them can be used
    long length = 0;                      // the file's length
    std::unique_ptr<uint8_t[], Free> own; // rows decoded when they could not stay in file
    // How the rows are stored, as the headers say.
    int bits = 8;
    uint32_t comp = 0;
    bool topdown = false;
    size_t data = 0; // where they begin
};

// bmp_open: reads the headers and the colour table of file name into k, and
// gets its rows ready to be read; BMP_OK, or why it is refused. Sizes are
// known from here on; no row has been decoded yet.
int bmp_open(const char *name, Picture *k);
// bmp_rows: decodes the rows of a picture that bmp_open took; BMP_OK or
// BMP_MEMORY.
int bmp_rows(Picture *k);
// bmp_read: bmp_open and bmp_rows (nothing is allocated for a picture whose
// sizes are refused).
int bmp_read(const char *name, Picture *k);
// bmp_decode: bmp_open and bmp_rows on the bytes already in k->file
// (bytes_held of them), for readers that have the file in memory.
int bmp_decode(Picture *k);
// bmp_row: picture row y counted from the top.
inline const uint8_t *bmp_row(const Picture &k, int y) {
    return k.rows + long(k.vert - 1 - y) * (k.gor + k.todiv);
}
// bmp_todiv: row padding of a width, 0 to 3.
int bmp_todiv(int gor);
// bmp_header: the output header for w x h pixels over BACKGROUND k: the
// fields say what the file is; reserved words, resolutions, important colours
// and the colour table are the BACKGROUND's.
void bmp_header(const Picture &k, int w, int h, uint8_t *zaglvk);
// bmp_write: writes stereo_out ("stereo.bmp") from the header and the rows
// that row(y) gives (w bytes each, y = 0 the top row, each left as it is
// until bmp_write returns: the file is gathered from them in place), through
// a temporary file beside it that replaces it only when all of it was
// written; 0, or 6 with an earlier file left as it was and bmp_why saying why.
int bmp_write(const uint8_t *zaglvk, int w, int h, const uint8_t *(*row)(int y));
// bmp_palette_kind: the file begins as a BMP file that bmp_open takes or
// refuses for reasons of its own, not for holding colours; also a file that
// cannot be opened, which bmp_open reports as missing. Any other file is for
// the readers of every kind.
bool bmp_palette_kind(const char *name);
// bmp_why: the reason of the last refusal or failed write, BMP_OK after none.
extern int bmp_why;
// What the batch tool's readers of every kind (anyread.h) said of the last
// picture, for its messages; palette BMP files alone leave them as they are.
// The sizes the last picture refused as too big announced.
extern int any_refused_w, any_refused_h;
// any_grey: the last picture read took its grey values or luminance as
// indices (it was no palette BMP).
extern bool any_grey;
