#include "stereo/bmp.h"

#include "platform/platform.h"
#include "ui/graph.h"

#include <cstring>

const char *stereo_out = "stereo.bmp";

// bajt: the next byte of the file by a single-byte read; 0 when there is none.
static int bajt(int f) {
    uint8_t b = 0;
    if (plat_read(f, &b, 1) != 1) return 0;
    return b;
}

void bmp_size(int f, int *gor, int *vert) {
    plat_seek(f, 18);
    int lo = bajt(f);
    int hi = bajt(f);
    *gor = hi * 256 + lo;
    plat_seek(f, 22);
    lo = bajt(f);
    hi = bajt(f);
    *vert = hi * 256 + lo;
}

int bmp_todiv(int gor) {
    int r = gor % 4;
    return r ? 4 - r : 0;
}

void bmp_palette(int f) {
    plat_seek(f, BMP_PALETTE);
    for (int i = 0; i < 256; ++i) {
        int b = bajt(f);
        int g = bajt(f);
        int r = bajt(f);
        asmpalette(i, r >> 2, g >> 2, b >> 2);
        bajt(f); // reserved
    }
}

void bmp_header(int f, uint8_t *zaglvk) {
    std::memset(zaglvk, 0, ZAGLVK_SIZE);
    plat_seek(f, 0);
    plat_read(f, zaglvk, ZAGLVK_SIZE);
}

void bmp_row(int f, long pos, uint8_t *buf, int n) {
    std::memset(buf, 0, size_t(n > 0 ? n : 0));
    if (pos < 0) { // a short file: the part before its start stays 0
        buf += -pos < n ? -pos : n;
        n -= -pos < n ? int(-pos) : n;
        pos = 0;
    }
    if (n <= 0) return;
    plat_seek(f, pos);
    plat_read(f, buf, n);
}

// put16 / put32: little-endian fields of the header.
static void put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
static void put32(uint8_t *p, uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

void bmp_patch(uint8_t *zaglvk, int w, int h) {
    // The header says what the file is; the reserved words, resolutions,
    // important colours and the colour table stay the BACKGROUND's.
    uint32_t data = uint32_t(h) * uint32_t(w + bmp_todiv(w));
    zaglvk[0] = 'B', zaglvk[1] = 'M';
    put32(zaglvk + 2, ZAGLVK_SIZE + data);
    put32(zaglvk + 10, ZAGLVK_SIZE);
    put32(zaglvk + 14, 40);
    put32(zaglvk + 18, uint32_t(w));
    put32(zaglvk + 22, uint32_t(h));
    put16(zaglvk + 26, 1);
    put16(zaglvk + 28, 8);
    put32(zaglvk + 30, 0);
    put32(zaglvk + 34, data);
    put32(zaglvk + 46, 256);
}

int bmp_write(const uint8_t *zaglvk, int w, int h, const uint8_t *(*row)(int y),
              const uint8_t *mso) {
    char tmp[STEREO_OUT_MAX + 13];
    int f = plat_create_temp(stereo_out, tmp, int(sizeof tmp));
    if (f < 0) return 6;
    int todiv3 = bmp_todiv(w);
    bool ok = plat_write(f, zaglvk, ZAGLVK_SIZE) == ZAGLVK_SIZE;
    for (int y = h - 1; ok && y >= 0; --y) {
        ok = plat_write(f, row(y), w) == w;
        if (ok && todiv3) ok = plat_write(f, mso, todiv3) == todiv3;
    }
    // A full disk may show only at the close; an earlier file survives it.
    if (plat_close(f) != 0) ok = false;
    if (ok && plat_rename(tmp, stereo_out) == 0) return 0;
    plat_remove(tmp);
    return 6;
}
