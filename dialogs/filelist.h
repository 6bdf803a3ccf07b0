// The file list of the View (inst SLOT_VIEW) and Convert (inst SLOT_CONVERT)
// dialogs.
#pragma once

#include "shared/frame.h"

// Where a file list stands in its dialog, offsets from the dialog's corner.
struct ListPlaces {
    Place well;     // its well; the interior is blanked when the window scrolls
    Point rows;     // the text of row 0, drawn there and one pixel right
    Place up, down; // the scroll buttons
    Place done;     // the Done button
};

extern const char *stre;  // stre: caption of the list up button (an up arrow)
extern const char *stre2; // stre2: caption of the list down button (a down arrow)

// list_places: the places of the file list of dialog inst.
const ListPlaces &list_places(int inst);
// list_initial: rows 1 to 5 in colour 31, then row 0 highlighted.
void list_initial(int inst);
// list_up / list_down / list_done: the handlers of ACT_UP, ACT_DOWN and ACT_DONE.
void list_up(int inst);
void list_down(int inst);
void list_done(int inst);
