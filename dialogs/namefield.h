// The one-line name entry field of the View and Convert dialogs.
#pragma once

#include "shared/frame.h"

// Where a name field stands in its dialog, offsets from the dialog's corner.
struct FieldPlaces {
    Place well;   // its well; the interior, 2 pixels in, is blanked when it is refilled
    Point origin; // the text's origin, where the caret starts
};
constexpr int WELL_RIM = 2;  // the rim of a well, inside its outline
constexpr int CARET_H = 30;  // a character slot and the caret are 30 pixels high
constexpr int TEXT_GAP = 2;  // the text stands this far right of the origin
constexpr int NO_SLOT = 128; // sbros's dialog when op 1 leaves every dialog as it is

// nametoname's selectors: which field a name from the list goes into.
enum FieldSelector : int {
    FIELD_VIEW = 0,       // the View dialog's name
    FIELD_BACKGROUND = 1, // Convert's BACKGROUND
    FIELD_SOURCE = 2,     // Convert's source 'volume'
};

extern char word[2]; // word: one character and its zero, to draw and measure it

// inputname: one step of keyboard handling and caret drawing for the field
// kindmas with origin (x, y) in dialog dnum (SLOT_VIEW or SLOT_CONVERT).
void inputname(int dnum, char *kindmas, int x, int y);
// whatthat: 0 when byte c may stand in a file name, else 1.
int whatthat(unsigned char c);
// sbros: empties a field; op 0 also marks dialog t closed.
void sbros(int t, char *kindmas, int op);
// nametoname: puts nodin into the field that op selects (a FieldSelector).
void nametoname(char *kindmas, int x, int y, int op);
