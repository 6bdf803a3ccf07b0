#include "shared/frame.h"

#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

const Place PLACE[NDIALOG + 1] = {
    {280, 200, 744, 510}, // View
    {215, 180, 809, 520}, // Convert
    {102, 100, 922, 598}, // Help
    {200, 150, 824, 550}, // About
    {312, 250, 712, 440}, // Exit
    {215, 200, 709, 460}, // the error box
};

void save_under(int slot) {
    for (int16_t f : errpis)
        if (f) return; // the buffer holds one block at a time
    const Place &p = PLACE[slot];
    getimage(p.x, p.y, p.x2, p.y2, pisof);
    errpis[slot] = 1;
}

void close_under(int slot, int bx, int by, const char *caption) {
    hide_pointer();
    knp(bx, by, bx + 130, by + 30, caption, 1);
    putimage(PLACE[slot].x, PLACE[slot].y, pisof, 0);
    errpis[slot] = 0;
    show_pointer();
}
