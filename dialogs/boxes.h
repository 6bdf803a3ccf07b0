// The About, Exit and error boxes.
#pragma once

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
