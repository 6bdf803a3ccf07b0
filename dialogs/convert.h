// The Convert dialog: choose a BACKGROUND and a depth map, make the stereogram.
#pragma once

extern const char *trn1; // trn1: "Введите имя", the first label under each well
extern const char *trn2; // trn2: "BACKGROUNDа", under the BACKGROUND well
extern const char *trn3; // trn3: "исходного 'объeма'", under the source well

// transform: draws the dialog with its top-left corner at (x, y).
void transform(int x, int y);
// make_active: field f (0 BACKGROUND, 1 source) becomes active and is emptied.
void make_active(int f);
// convert_switch / convert_cancel / convert_ok: the handlers of codes 3, 2, 1.
void convert_switch();
void convert_cancel();
void convert_ok();
