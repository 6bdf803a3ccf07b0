/*
 * Shows a window of six names from the file list and moves the highlight through it for the View
 * and Convert dialogs. numbmp[1] is the highlighted entry and numbmp[0] the row it stands in, so
 * the top row shows entry numbmp[1] - numbmp[0]. A step changes both together; when the row would
 * leave the window it is held at the edge and the names scroll instead. The highlighted row is
 * drawn last, which leaves its name in nodin.
 */
#include "dialogs/filelist.h"

#include "dialogs/convert.h"
#include "dialogs/namefield.h"
#include "dialogs/view.h"
#include "platform/platform.h"
#include "shared/frame.h"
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

// row: draws row r of list inst with entry e in colour c; nodin keeps the name.
void row(int inst, int r, int e, int c) {
    // An entry outside the table gives an empty name, so rows past its end draw nothing.
    if (e >= 0 && e < NAMES_MAX)
        std::memcpy(nodin, names[e], NAME_MAX);
    else
        std::memset(nodin, 0, NAME_MAX);
    // The copy takes NAME_MAX bytes and may bring no terminator, so one is put after them.
    nodin[NAME_MAX] = 0;
    const Point t = on_screen(inst, list_places(inst).rows);
    setcolor(c);
    outtextxy(t.x, t.y + ROW_H * r, nodin);
    outtextxy(t.x + 1, t.y + ROW_H * r, nodin);
}

void up_button(int inst, int op) {
    button(on_screen(inst, list_places(inst).up), stre, op);
}

void down_button(int inst, int op) {
    button(on_screen(inst, list_places(inst).down), stre2, op);
}

void done_button(int inst, int op) {
    button(on_screen(inst, list_places(inst).done), "Done", op);
}

void clear(int inst) {
    const Place w = inset(on_screen(inst, list_places(inst).well), WELL_RIM);
    setfillstyle(1, 0);
    bar(w.x, w.y, w.x2, w.y2);
}

} // namespace

const ListPlaces &list_places(int inst) {
    return inst == SLOT_VIEW ? VIEW_PLACES.list : CONVERT_PLACES.list;
}

void list_initial(int inst) {
    for (int r = 1; r < ROWS; ++r) row(inst, r, r, NORMAL);
    row(inst, 0, 0, HIGHLIGHT);
}

void list_up(int inst) {
    if (numbmp[1] > 0) {
        hide_pointer();
        up_button(inst, 1);
        --numbmp[1];
        --numbmp[0];
        // The highlight was already in the top row, so the window scrolls: from entry 3 in row 0,
        // row 0 now shows entry 2 and rows 1 to 5 show entries 3 to 7.
        if (numbmp[0] < 0) {
            numbmp[0] = 0;
            clear(inst);
            for (int r = 1; r < ROWS; ++r) row(inst, r, numbmp[1] + r, NORMAL);
            row(inst, 0, numbmp[1], HIGHLIGHT);
        } else {
            // Without a scroll the names stay where they are, so redrawing two rows in swapped
            // colours is enough and the well need not be cleared.
            row(inst, numbmp[0] + 1, numbmp[1] + 1, NORMAL);
            row(inst, numbmp[0], numbmp[1], HIGHLIGHT);
        }
        plat_delay(STEP_MS);
        up_button(inst, 0);
        show_pointer();
    }
    // The action is cleared even when the highlight was already at the first entry and nothing
    // moved.
    happend[inst] = ACT_NONE;
}

void list_down(int inst) {
    // The last entry is numname - 1; with an empty list the test fails at once and nothing moves.
    if (numbmp[1] < numname - 1) {
        hide_pointer();
        down_button(inst, 1);
        ++numbmp[1];
        ++numbmp[0];
        if (numbmp[0] > ROWS - 1) {
            numbmp[0] = ROWS - 1;
            clear(inst);
            // Stepping from entry 5 in row 5 makes the entry 6: rows 0 to 4 show entries 1 to 5,
            // and row 5 shows entry 6.
            for (int r = 0; r < ROWS - 1; ++r) row(inst, r, numbmp[1] - (ROWS - 1) + r, NORMAL);
            row(inst, ROWS - 1, numbmp[1], HIGHLIGHT);
        } else {
            row(inst, numbmp[0] - 1, numbmp[1] - 1, NORMAL);
            row(inst, numbmp[0], numbmp[1], HIGHLIGHT);
        }
        plat_delay(STEP_MS);
        down_button(inst, 0);
        show_pointer();
    }
    happend[inst] = ACT_NONE;
}

void list_done(int inst) {
    hide_pointer();
    done_button(inst, 1);
    if (inst == SLOT_VIEW) {
        const Point o = on_screen(SLOT_VIEW, VIEW_PLACES.name.origin);
        nametoname(ima, o.x, o.y, FIELD_VIEW);
    } else {
        // In Convert, mirkle names the active field, and the origin, the buffer and the field kind
        // must all follow it so that the name lands in one field.
        const Point o = on_screen(SLOT_CONVERT, CONVERT_PLACES.field[mirkle].origin);
        nametoname(mirkle == 0 ? bcgr : ishd, o.x, o.y,
                   mirkle == 0 ? FIELD_BACKGROUND : FIELD_SOURCE);
    }
    plat_delay(STEP_MS);
    done_button(inst, 0);
    show_pointer();
    happend[inst] = ACT_NONE;
}
