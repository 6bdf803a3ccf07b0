// The Help dialog: the help text, page by page.
#pragma once

// help: draws the whole dialog with its top-left corner at (x, y).
void help(int x, int y);
// readik: draws page losk with line 0 at (x, y).
void readik(int x, int y);
// help_ok / help_back / help_next: the handlers of codes 1, 4 and 5.
void help_ok();
void help_back();
void help_next();
