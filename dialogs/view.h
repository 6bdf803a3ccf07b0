// The View dialog: choose a BMP file and show it.
#pragma once

extern const char *viu;  // viu: label over the name well, "Введите имя файла"
extern const char *viu2; // viu2: label beside the list, "Выбор файла"

// view: draws the dialog with its top-left corner at (x, y).
void view(int x, int y);
// view_ok: shows the picture, then rebuilds the screen.
void view_ok();
// view_cancel: closes the dialog, restoring the screen under it.
void view_cancel();
