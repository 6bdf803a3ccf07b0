// The About, Exit and error boxes.
#pragma once

#include "shared/frame.h"

// The About box's places, offsets from its corner PLACE[SLOT_ABOUT].
struct AboutPlaces {
    Place ok;
    int first_line, line_gap; // y of the first centred line, and the gap to the next
};
// The Exit box's places, offsets from PLACE[SLOT_EXIT].
struct ExitPlaces {
    Place ok, cancel;
    int line, line2; // y of the two centred lines of the question
};
// The error box's places, offsets from PLACE[SLOT_ERROR].
struct ErrorPlaces {
    Place ok;
    int first_line, line_gap; // y of the first centred line, and the gap to the next
};
extern const AboutPlaces ABOUT_PLACES; // ABOUT_PLACES: where the About box's parts are
extern const ExitPlaces EXIT_PLACES;   // EXIT_PLACES: where the Exit box's parts are
extern const ErrorPlaces ERROR_PLACES; // ERROR_PLACES: where the error box's parts are

// about / exitprg: draw their boxes with the top-left corner at (x, y).
void about(int x, int y);
void exitprg(int x, int y);
// errorload: draws the error box for code op (1 to 5).
void errorload(int x, int y, int op);
// open_error_box: the rebuild's step for a pending error code.
void open_error_box();
// about_ok / exit_ok / exit_cancel / error_ok: their handlers.
void about_ok();
void exit_ok();
void exit_cancel();
void error_ok();
