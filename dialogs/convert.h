// The Convert dialog: choose a BACKGROUND and a depth map, make the stereogram.
#pragma once

// transform: draws the dialog with its top-left corner at (x, y).
void transform(int x, int y);
// make_active: field f (0 BACKGROUND, 1 source) becomes active and is emptied.
void make_active(int f);
// convert_switch / convert_cancel / convert_ok: the handlers of codes 3, 2, 1.
void convert_switch();
void convert_cancel();
void convert_ok();
