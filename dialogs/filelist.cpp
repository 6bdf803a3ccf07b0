#include "dialogs/filelist.h"

#include "dialogs/namefield.h"
#include "platform/platform.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

#include <cstring>

const char *stre = "\xCF";
const char *stre2 = "\xD1";

namespace {

constexpr int ROWS = 6;       // rows shown at a time
constexpr int ROW_H = 25;     // distance between rows
constexpr int NORMAL = 31;    // colour of a row
constexpr int HIGHLIGHT = 22; // colour of the highlighted row
constexpr int STEP_MS = 200;  // pause after a list step or Done

// One list box: its interior, rows, buttons, and the field Done fills.
struct List {
    int l, t, r, b; // interior, blanked when the window scrolls
    int tx, ty;     // text of row 0 (drawn at tx and tx + 1)
    int ux, uy;     // up button's top-left corner (30 x 30)
    int dx, dy;     // down button's
    int ox, oy;     // Done button's (130 x 30)
};
constexpr List LIST[2] = {
    {312, 322, 538, 478, 320, 325, 550, 320, 550, 450, 584, 360}, // View
    {507, 332, 733, 488, 515, 335, 749, 330, 749, 460, 245, 460}, // Convert
};

// row: draws row r with entry e in colour c; nodin keeps the name.
void row(const List &s, int r, int e, int c) {
    if (e >= 0 && e < NAMES_MAX)
        std::memcpy(nodin, names[e], NAME_MAX);
    else
        std::memset(nodin, 0, NAME_MAX);
    nodin[NAME_MAX] = 0;
    setcolor(c);
    outtextxy(s.tx, s.ty + ROW_H * r, nodin);
    outtextxy(s.tx + 1, s.ty + ROW_H * r, nodin);
}

void up_button(const List &s, int op) {
    knp(s.ux, s.uy, s.ux + 30, s.uy + 30, stre, op);
}

void down_button(const List &s, int op) {
    knp(s.dx, s.dy, s.dx + 30, s.dy + 30, stre2, op);
}

void done_button(const List &s, int op) {
    knp(s.ox, s.oy, s.ox + 130, s.oy + 30, "Done", op);
}

void clear(const List &s) {
    setfillstyle(1, 0);
    bar(s.l, s.t, s.r, s.b);
}

} // namespace

void list_initial(int inst) {
    const List &s = LIST[inst];
    for (int r = 1; r < ROWS; ++r) row(s, r, r, NORMAL);
    row(s, 0, 0, HIGHLIGHT);
}

void list_up(int inst) {
    const List &s = LIST[inst];
    if (numbmp[1] > 0) {
        hide_pointer();
        up_button(s, 1);
        --numbmp[1];
        --numbmp[0];
        if (numbmp[0] < 0) {
            numbmp[0] = 0;
            clear(s);
            for (int r = 1; r < ROWS; ++r) row(s, r, numbmp[1] + r, NORMAL);
            row(s, 0, numbmp[1], HIGHLIGHT);
        } else {
            row(s, numbmp[0] + 1, numbmp[1] + 1, NORMAL);
            row(s, numbmp[0], numbmp[1], HIGHLIGHT);
        }
        plat_delay(STEP_MS);
        up_button(s, 0);
        show_pointer();
    }
    happend[inst] = 0;
}

void list_down(int inst) {
    const List &s = LIST[inst];
    if (numbmp[1] < numname - 1) {
        hide_pointer();
        down_button(s, 1);
        ++numbmp[1];
        ++numbmp[0];
        if (numbmp[0] > ROWS - 1) {
            numbmp[0] = ROWS - 1;
            clear(s);
            for (int r = 0; r < ROWS - 1; ++r) row(s, r, numbmp[1] - (ROWS - 1) + r, NORMAL);
            row(s, ROWS - 1, numbmp[1], HIGHLIGHT);
        } else {
            row(s, numbmp[0] - 1, numbmp[1] - 1, NORMAL);
            row(s, numbmp[0], numbmp[1], HIGHLIGHT);
        }
        plat_delay(STEP_MS);
        down_button(s, 0);
        show_pointer();
    }
    happend[inst] = 0;
}

void list_done(int inst) {
    const List &s = LIST[inst];
    hide_pointer();
    done_button(s, 1);
    if (inst == 0)
        nametoname(ima, 315, 235, 0);
    else if (mirkle == 0)
        nametoname(bcgr, 249, 215, 1);
    else
        nametoname(ishd, 249, 335, 2);
    plat_delay(STEP_MS);
    done_button(s, 0);
    show_pointer();
    happend[inst] = 0;
}
