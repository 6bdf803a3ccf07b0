// The Help dialog: the help text, page by page.
#pragma once

#include "shared/frame.h"

// The Help dialog's places, offsets from its corner PLACE[SLOT_HELP].
struct HelpPlaces {
    Point text;           // line 0 of the page
    Place page;           // the area blanked before a turned page is drawn
    Place ok, back, next; // the buttons under the page
};
extern const HelpPlaces HELP_PLACES; // HELP_PLACES: where the Help dialog's parts are

// help: draws the whole dialog with its top-left corner at (x, y).
void help(int x, int y);
// readik: draws page losk with line 0 at (x, y).
void readik(int x, int y);
// help_ok / help_back / help_next: the handlers of ACT_OK, ACT_BACK and ACT_NEXT.
void help_ok();
void help_back();
void help_next();
