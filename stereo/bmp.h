// The 8-bit BMP file as the program reads and writes it: a thin reading of
// the width, the height and the colour table, rows found from the end of the
// file, and the output written from a header template and rows.
#pragma once

#include <cstdint>

constexpr int ZAGLVK_SIZE = 1078;   // header template: file + info header + colour table
constexpr int BMP_PALETTE = 54;     // offset of the colour table
constexpr int BMP_SIZE_MAX = 32767; // widths and heights above this are not handled

constexpr int STEREO_OUT_MAX = 4096; // longest output name, its zero included
// stereo_out: the output file, CP866: "stereo.bmp" in the current folder, or
// the batch tool's -o name (shorter than STEREO_OUT_MAX).
extern const char *stereo_out;

// bmp_size: width (bytes 18-19) and height (bytes 22-23), each byte a read of
// its own; a byte the file lacks reads 0.
void bmp_size(int f, int *gor, int *vert);
// bmp_todiv: row padding of a width, 0 to 3.
int bmp_todiv(int gor);
// bmp_palette: loads the 256 entries at offset 54 into the DAC, >> 2.
void bmp_palette(int f);
// bmp_header: the first 1078 bytes of the file; what it lacks reads 0.
void bmp_header(int f, uint8_t *zaglvk);
// bmp_row: n bytes from file position pos (which may lie before the start of
// the file) into buf; bytes before the start or past the end read 0.
void bmp_row(int f, long pos, uint8_t *buf, int n);
// bmp_patch: makes the header template describe a file of w x h pixels.
void bmp_patch(uint8_t *zaglvk, int w, int h);
// bmp_write: writes stereo_out ("stereo.bmp") from the patched template and the rows that
// row(y) gives (w bytes each, asked bottom row first), padded from mso, through
// a temporary file that replaces it only when all of it was written; 0, or 6
// with an earlier file left as it was.
int bmp_write(const uint8_t *zaglvk, int w, int h, const uint8_t *(*row)(int y),
              const uint8_t *mso);
