#include "stereo/viewer.h"

#include "platform/platform.h"
#include "shell/state.h"
#include "stereo/bmp.h"
#include "ui/graph.h"

int showbmp(const char *name, int op) {
    int f = plat_open(name);
    if (f < 0) return 1;
    int gor, vert;
    bmp_size(f, &gor, &vert);
    if (gor > BMP_SIZE_MAX || vert > BMP_SIZE_MAX) { // top-down or not a picture: untouched
        plat_close(f);
        return 1;
    }
    if (op == 1)
        for (int i = 0; i < 256; ++i) asmpalette(i, 0, 0, 0);
    int todiv = bmp_todiv(gor);
    int x0 = (SCR_W - gor) / 2, y0 = (SCR_H - vert) / 2;
    // Only the part of a row that lands on the screen is read, so a row never
    // outgrows pic (at most 1024 of its 28205 bytes are used).
    int gl = x0 < 0 ? -x0 : 0;
    int gr = gor < SCR_W - x0 ? gor : SCR_W - x0;
    long pos = plat_length(f) - (gor + todiv); // the top row ends the file
    for (int i = 0; i < vert; ++i, pos -= gor + todiv) {
        int yy = y0 + i;
        if (yy < 0 || yy >= SCR_H || gl >= gr) continue;
        bmp_row(f, pos + gl, pic, gr - gl);
        for (int g = gl; g < gr; ++g) putpixel(x0 + g, yy, pic[g - gl]);
    }
    if (op == 1) bmp_palette(f);
    plat_close(f);
    return 0;
}
