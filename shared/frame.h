// The dialogs' common frame: where each dialog is drawn, and the screen under
// it saved when it opens and put back when it closes.
#pragma once

#include "shared/state.h"

// A dialog's place: where it is drawn, and so the rectangle saved under it.
struct Place {
    int x, y, x2, y2;
};
// PLACE: the place of dialog i (0 View .. 4 Exit), 5 the error box.
extern const Place PLACE[NDIALOG + 1];

// save_under: copies the screen under dialog slot (5 the error box) into the
// saved-screen buffer and sets its flag, unless the buffer is taken.
void save_under(int slot);
// close_under: the common close of dialog slot (5 the error box): its button
// at (bx, by) drawn pressed, the saved screen put back over it, the save flag
// cleared, all with the pointer hidden.
void close_under(int slot, int bx, int by, const char *caption);
