/*
 * Holds the shared picture and its change record, which starts fully marked so that the first take
 * covers the whole screen.
 */
#include "platform/video.h"

#include "platform/platform.h"

#include <cstring>

uint8_t screen[SCR_H][SCR_W];
uint8_t dac[256][3];
DirtyRect dirty = {0, 0, SCR_W - 1, SCR_H - 1};
bool dac_dirty = true;

void video_clear() {
    plat_zero(screen, sizeof screen); // a batch job touches only the rows it draws
    std::memset(dac, 0, sizeof dac);
    dirty = {0, 0, SCR_W - 1, SCR_H - 1};
    dac_dirty = true;
}

bool video_take_dirty(DirtyRect *r, bool *palette) {
    bool any = dac_dirty || dirty.x0 <= dirty.x1;
    *r = dirty;
    *palette = dac_dirty;
    // Empty, as x0 > x1: the next video_mark replaces this rectangle instead of growing it.
    dirty = {1, 1, 0, 0};
    dac_dirty = false;
    return any;
}
