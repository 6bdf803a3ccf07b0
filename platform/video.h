// The machine's video memory: a 1024 x 768 screen of palette indices and the
// VGA DAC, with what changed since the last present. The program draws into
// it (ui/graph); a back end presents it. It is the only truth about what shows.
#pragma once

#include <cstdint>

constexpr int SCR_W = 1024; // screen columns
constexpr int SCR_H = 768;  // screen rows

// screen: the picture as palette indices.
extern uint8_t screen[SCR_H][SCR_W];
// dac: the 256 palette registers, 6 bits per component (r, g, b).
extern uint8_t dac[256][3];

// Dirty area since the last present: rows/columns inclusive, empty when x0 > x1.
struct DirtyRect {
    int x0, y0, x1, y1;
};
// dirty: what changed on the screen; dac_dirty: the DAC changed. Only a
// write that changes a value marks it: redrawing the same pixels (the caret
// on every pass) leaves nothing to present.
extern DirtyRect dirty;
extern bool dac_dirty;

// video_mark: grows the dirty area by a rectangle already clipped to the screen.
inline void video_mark(int l, int t, int r, int b) {
    if (dirty.x0 > dirty.x1) {
        dirty = {l, t, r, b};
        return;
    }
    if (l < dirty.x0) dirty.x0 = l;
    if (t < dirty.y0) dirty.y0 = t;
    if (r > dirty.x1) dirty.x1 = r;
    if (b > dirty.y1) dirty.y1 = b;
}
// video_clear: screen and DAC to 0, all of it to be presented.
void video_clear();
// video_take_dirty: hands the dirty state to a presenter and clears it;
// returns false when nothing changed.
bool video_take_dirty(DirtyRect *r, bool *palette);
