#include "stereo/viewer.h"

#include "pictures/bmp.h"
#include "ui/graph.h"

int showbmp(const char *name, int op) {
    Picture k;
    if (bmp_read(name, &k) != PICTURE_OK) return 1; // refused: screen and palette untouched
    if (op == 1)
        for (int i = 0; i < 256; ++i) asmpalette(i, 0, 0, 0);
    int gor = k.gor, vert = k.vert;
    int x0 = (SCR_W - gor) / 2, y0 = (SCR_H - vert) / 2;
    // Only the part of a row that lands on the screen is drawn.
    int gl = x0 < 0 ? -x0 : 0;
    int gr = gor < SCR_W - x0 ? gor : SCR_W - x0;
    for (int i = 0; i < vert; ++i) {
        int yy = y0 + i;
        if (yy < 0 || yy >= SCR_H || gl >= gr) continue;
        putrow(x0 + gl, yy, bmp_row(k, i) + gl, gr - gl);
    }
    if (op == 1) bmp_palette(k);
    return 0;
}

void bmp_palette(const Picture &k) {
    for (int i = 0; i < 256; ++i)
        asmpalette(i, k.pal[i][2] >> 2, k.pal[i][1] >> 2, k.pal[i][0] >> 2);
}
