// The file list of the View (inst 0) and Convert (inst 1) dialogs.
#pragma once

extern const char *stre;  // stre: caption of the list up button (an up arrow)
extern const char *stre2; // stre2: caption of the list down button (a down arrow)

// list_initial: rows 1 to 5 in colour 31, then row 0 highlighted.
void list_initial(int inst);
// list_up / list_down / list_done: the handlers of codes 6, 7 and 8.
void list_up(int inst);
void list_down(int inst);
void list_done(int inst);
