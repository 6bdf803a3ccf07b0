// The View dialog: choose a BMP file and show it.
#pragma once

#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "shared/frame.h"

// The View dialog's places, offsets from its corner PLACE[SLOT_VIEW].
struct ViewPlaces {
    FieldPlaces name;    // the name field
    ListPlaces list;     // the file list
    Place ok, cancel;    // the buttons beside the field
    Point label, label2; // viu over the field, viu2 beside the list
};

extern const char *viu;  // viu: label over the name well, "Введите имя файла"
extern const char *viu2; // viu2: label beside the list, "Выбор файла"
extern const ViewPlaces VIEW_PLACES; // VIEW_PLACES: where the View dialog's parts are

// view: draws the dialog with its top-left corner at (x, y).
void view(int x, int y);
// view_ok: shows the picture, then rebuilds the screen.
void view_ok();
// view_cancel: closes the dialog, restoring the screen under it.
void view_cancel();
