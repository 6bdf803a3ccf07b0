// Palette BMP files as people's tools write them: every header version,
// short colour tables, RLE, top-down rows, 1-, 4- and 8-bit pixels. Of a file
// only what its headers name is read (headers, colour table, rows), once, and
// handed on in the one layout the program works with; the output is written
// from a header and rows in a few large writes.
#pragma once

#include "platform/bmpfile.h"
#include "pictures/refusal.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

constexpr int ZAGLVK_SIZE = BMP_HEAD_8;  // output header: file + info header + colour table
constexpr int BMP_PALETTE = BMP_HEADERS; // offset of the output's colour table
constexpr int BMP_SIZE_MAX = 32767;      // widths and heights above this are not handled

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

// BmpVersion: the info header's version, which its size names.
enum BmpVersion {
    BMP_UNKNOWN, // a size of no known version
    BMP_OS2_OLD, // OS/2 1.x, 12 bytes: 16-bit sizes, 3-byte colour entries
    BMP_WINDOWS, // 40, 52, 56, 108 or 124 bytes
    BMP_OS2_NEW, // OS/2 2.x, another size of 16 to 64 bytes; fields past its end read 0
};

// BmpHeader: the fields of a BMP file's two headers, as stored; a field the
// file lacks reads 0, and so does one the info header is too short to hold
// or its version lacks.
struct BmpHeader {
    bool signature = false; // the file begins with "BM"
    uint8_t reserved[4] = {};
    uint32_t data = 0; // where the rows begin, as the file says
    uint32_t info = 0; // the info header's size
    BmpVersion version = BMP_UNKNOWN;
    int64_t w = 0, h = 0;                       // as stored: a negative height for top-down rows
    int bits = 0;                               // bits a pixel, read whatever the version
    uint32_t comp = 0, used = 0;                // compression, colours in the table
    uint32_t xres = 0, yres = 0, important = 0; // what an output copies
    uint32_t masks[4] = {}; // red, green, blue and alpha bit fields, from byte 54 on
    size_t table = 0;       // where the colour table begins
    size_t entry = 4;       // the bytes of a colour table entry
};

// bmp_parse: the headers of the file that r holds.
BmpHeader bmp_parse(ByteReader &r);

// bmp_open: reads the headers and the colour table of file name into k, and
// gets its rows ready to be read; PICTURE_OK, or why it is refused. Sizes are
// known from here on; no row has been decoded yet.
Refusal bmp_open(const char *name, Picture *k);
// bmp_rows: decodes the rows of a picture that bmp_open took; PICTURE_OK or
// PICTURE_MEMORY.
Refusal bmp_rows(Picture *k);
// bmp_read: bmp_open and bmp_rows (nothing is allocated for a picture whose
// sizes are refused).
Refusal bmp_read(const char *name, Picture *k);
// bmp_decode: bmp_open and bmp_rows on the bytes already in k->file
// (bytes_held of them), for readers that have the file in memory.
Refusal bmp_decode(Picture *k);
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
// bmp_write: writes the CP866-named file out from the header and the rows
// that row(y) gives (w bytes each, y = 0 the top row, each left as it is
// until bmp_write returns: the file is gathered from them in place), through
// a temporary file beside it that replaces it only when all of it was
// written; PICTURE_OK, or PICTURE_MEMORY, PICTURE_PROTECTED, PICTURE_SPECIAL
// or PICTURE_WRITE with an earlier file left as it was.
Refusal bmp_write(const char *out, const uint8_t *zaglvk, int w, int h,
                  const uint8_t *(*row)(int y));
// bmp_palette_kind: the file begins as a BMP file that bmp_open takes or
// refuses for reasons of its own, not for holding colours; also a file that
// cannot be opened, which bmp_open reports as missing. Any other file is for
// the readers of every kind.
bool bmp_palette_kind(const char *name);
