// The dialogs' common frame: where each dialog is drawn, and the screen under
// it saved when it opens and put back when it closes.
#pragma once

#include "shared/state.h"

// A dialog's place: where it is drawn, and so the rectangle saved under it.
// The dialogs' own tables use it too, for their elements as offsets from the
// dialog's top-left corner.
struct Place {
    int x, y, x2, y2;
};
// A point of a dialog: a text's or a field's origin, as an offset.
struct Point {
    int x, y;
};
constexpr int PANEL_COLOUR = 64; // the fill of every dialog's panel

// PLACE: the place of dialog slot i (SLOT_VIEW .. SLOT_EXIT, then SLOT_ERROR).
extern const Place PLACE[NSLOT];

// moved: r or p shifted by (dx, dy), from offsets in a dialog to the screen.
constexpr Place moved(const Place &r, int dx, int dy) {
    return {r.x + dx, r.y + dy, r.x2 + dx, r.y2 + dy};
}
constexpr Point moved(const Point &p, int dx, int dy) {
    return {p.x + dx, p.y + dy};
}
// inset: r less n pixels on every side.
constexpr Place inset(const Place &r, int n) {
    return {r.x + n, r.y + n, r.x2 - n, r.y2 - n};
}
// span: the smallest rectangle that holds both a and b.
constexpr Place span(const Place &a, const Place &b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x2 > b.x2 ? a.x2 : b.x2,
            a.y2 > b.y2 ? a.y2 : b.y2};
}
// on_screen: element r or p of dialog slot, given by its offsets, on the screen.
Place on_screen(int slot, const Place &r);
Point on_screen(int slot, const Point &p);
// panel_width: the width of dialog slot's panel, over which its lines are centred.
int panel_width(int slot);

// panel: the panel of dialog slot drawn with its top-left corner at (x, y).
void panel(int slot, int x, int y);
// well: a sunken black well over r, for a name field or a file list.
void well(const Place &r);
// button: a push button over r with its caption, up (op 0) or pressed (op 1).
void button(const Place &r, const char *caption, int op);

// save_under: copies the screen under dialog slot (SLOT_ERROR the error box)
// into the saved-screen buffer and sets its flag, unless the buffer is taken.
void save_under(int slot);
// close_under: the common close of dialog slot: its button at the offsets r
// drawn pressed, the saved screen put back over it, the save flag cleared, all
// with the pointer hidden.
void close_under(int slot, const Place &r, const char *caption);
