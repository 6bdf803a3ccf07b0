/*
 * Turns dialog offsets into screen positions through PLACE and draws the shared panel, well and
 * button. save_under and close_under share one buffer, pisof, guarded by the errpis flags. The
 * save must precede drawing the panel, or closing would bring the panel back.
 */
#include "shared/frame.h"

#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

const Place PLACE[NSLOT] = {
    {280, 200, 744, 510}, // View
    {215, 180, 809, 520}, // Convert
    {102, 100, 922, 598}, // Help
    {200, 150, 824, 550}, // About
    {312, 250, 712, 440}, // Exit
    {215, 200, 709, 460}, // the error box
};

Place on_screen(int slot, const Place &r) {
    return moved(r, PLACE[slot].x, PLACE[slot].y);
}

Point on_screen(int slot, const Point &p) {
    return moved(p, PLACE[slot].x, PLACE[slot].y);
}

// For View this gives 744 - 280 = 464.
int panel_width(int slot) {
    return PLACE[slot].x2 - PLACE[slot].x;
}

void panel(int slot, int x, int y) {
    const Place &p = PLACE[slot];
    windoors(x, y, x + p.x2 - p.x, y + p.y2 - p.y, PANEL_COLOUR);
}

void well(const Place &r) {
    winput(r.x, r.y, r.x2, r.y2, 0);
}

void button(const Place &r, const char *caption, int op) {
    knp(r.x, r.y, r.x2, r.y2, caption, op);
}

void save_under(int slot) {
    // A flag set for any slot, this one included, leaves buffer and flags untouched.
    for (int16_t f : errpis)
        if (f) return; // the buffer holds one block at a time
    const Place &p = PLACE[slot];
    getimage(p.x, p.y, p.x2, p.y2, pisof);
    errpis[slot] = 1;
}

void close_under(int slot, const Place &r, const char *caption) {
    hide_pointer();
    button(on_screen(slot, r), caption, 1);
    putimage(PLACE[slot].x, PLACE[slot].y, pisof, 0);
    errpis[slot] = 0;
    show_pointer();
}
