#include "stereo/synth.h"

#include "platform/platform.h"
#include "stereo/bmp.h"
#include "ui/graph.h"

#include <cstring>

namespace {

constexpr int PROC_SIZE = 512;   // one BACKGROUND row, at most 256 used
constexpr int BAC_SIZE = 2048;   // the texture strip
constexpr int RIS_SIZE = 1024;   // one depth row
constexpr int STOKA_SIZE = 1024; // one output row read back from the screen

uint8_t zaglvk[ZAGLVK_SIZE]; // zaglvk: header template, the BACKGROUND's first bytes
uint8_t proc[PROC_SIZE];     // proc: the BACKGROUND row of the current output row
uint8_t bac[BAC_SIZE];       // bac: the strip, the BACKGROUND row repeated, then shifted
uint8_t ris[RIS_SIZE];       // ris: the depth row of the current output row
uint8_t stoka[STOKA_SIZE];   // stoka: an output row on its way to the file
uint8_t mso[4];              // mso: zero bytes padding the output rows

int fb, fd;         // the open BACKGROUND and depth-map files
int gor2, vert2;    // BACKGROUND width and height
int todiv2;         // BACKGROUND row padding
int gor, vert;      // depth-map width and height, also the output height
int todiv;          // depth-map row padding
int wout, h;        // output width gor + gor2; strip index of output column 0
int x0, y0;         // screen position of output pixel (0, 0)
long dlina, dlina2; // lengths of the depth-map and BACKGROUND files

} // namespace

Naideno naideno;

// stroka: builds output row y in bac[h .. h + wout - 1] from BACKGROUND row y
// and depth row y, both counted from the top and found from the file's end.
static void stroka(int y) {
    bmp_row(fb, dlina2 - long(y + 1) * (gor2 + todiv2), proc, gor2);
    for (int r = 0; r < BAC_SIZE / gor2; ++r) std::memcpy(bac + r * gor2, proc, size_t(gor2));
    ris[0] = 0; // a depth map 0 wide still has its centre sample read
    bmp_row(fd, dlina - long(y + 1) * (gor + todiv), ris, gor);

    for (int j = gor / 2; j < gor; ++j) { // right pass, from the centre outwards
        int op = ris[j] / 6;
        for (int r = 0; r <= 5; ++r) {
            int t = h + j + (r + 1) * gor2 - op / 2;
            if (t + op < wout + 2 * h) bac[t] = bac[t + op];
        }
    }
    for (int j = gor / 2; j >= 0; --j) { // left pass, the centre again, farthest repeat first
        int op = ris[j] / 6;
        for (int r = 6; r >= 0; --r) {
            int t = h + j - r * gor2 + op / 2;
            if (t - op > 0) bac[t] = bac[t - op];
        }
    }
}

// na_ekrane: output row y lies on the screen.
static bool na_ekrane(int y) {
    return y0 + y >= 0 && y0 + y < SCR_H;
}

// vyvod: output row y as the file takes it: read back from the screen, or
// built again when it lies off the screen (depth maps taller than 768).
static const uint8_t *vyvod(int y) {
    if (!na_ekrane(y)) {
        stroka(y);
        return bac + h;
    }
    for (int m = 0; m < wout; ++m) stoka[m] = uint8_t(getpixel(x0 + m, y0 + y));
    return stoka;
}

// zakryt: closes the depth map, then the BACKGROUND file.
static void zakryt() {
    plat_close(fd);
    plat_close(fb);
}

int algoritm(const char *backgrnd, const char *ishod) {
    naideno = {-1, -1, -1, -1, -1};
    std::memset(mso, 0, sizeof mso);
    fb = plat_open(backgrnd);
    if (fb < 0) return 5;
    bmp_header(fb, zaglvk);
    bmp_size(fb, &gor2, &vert2);
    naideno.gor2 = gor2, naideno.vert2 = vert2;
    if (gor2 > BMP_SIZE_MAX || vert2 > BMP_SIZE_MAX) { // top-down or not a picture
        plat_close(fb);
        return 5;
    }
    todiv2 = bmp_todiv(gor2);
    bmp_palette(fb);

    fd = plat_open(ishod);
    if (fd < 0) {
        plat_close(fb);
        return 6;
    }
    bmp_size(fd, &gor, &vert);
    naideno.gor = gor, naideno.vert = vert;
    todiv = bmp_todiv(gor);
    int code = 0;
    if (gor > BMP_SIZE_MAX || vert > BMP_SIZE_MAX)
        code = 6;
    else if (gor + gor2 > 1024)
        code = 1; // int: no 16-bit wrap lets a long row through
    else if (vert > vert2)
        code = 2;
    else if (gor2 > 256)
        code = 3;
    else if (gor2 < 128)
        code = 4;
    if (code) {
        zakryt();
        return code;
    }
    dlina = plat_length(fd);
    dlina2 = plat_length(fb);

    wout = gor + gor2;
    h = wout / 2;
    x0 = (SCR_W - wout) / 2;
    y0 = (SCR_H - vert) / 2;
    naideno.glubmax = 0;
    for (int y = 0; y < vert; ++y) {
        stroka(y);
        for (int m = 0; m < gor; ++m)
            if (ris[m] > naideno.glubmax) naideno.glubmax = ris[m];
        for (int m = 0; m < wout; ++m) putpixel(x0 + m, y0 + y, bac[h + m]);
    }

    // Rows off the screen are built again while writing, so the inputs stay
    // open until then; otherwise both are closed before the output is made.
    bool vysokaya = vert > SCR_H;
    if (!vysokaya) zakryt();
    bmp_patch(zaglvk, wout, vert);
    int res = bmp_write(zaglvk, wout, vert, vyvod, mso);
    if (vysokaya) zakryt();
    return res;
}
