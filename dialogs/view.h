// The View dialog: choose a BMP file and show it.
#pragma once

// view: draws the dialog with its top-left corner at (x, y).
void view(int x, int y);
// view_ok: shows the picture, then rebuilds the screen.
void view_ok();
// view_cancel: closes the dialog, restoring the screen under it.
void view_cancel();
