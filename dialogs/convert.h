// The Convert dialog: choose a BACKGROUND and a depth map, make the stereogram.
#pragma once

#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "shared/frame.h"

// The Convert dialog's places, offsets from its corner PLACE[SLOT_CONVERT].
struct ConvertPlaces {
    FieldPlaces field[2]; // by mirkle: 0 BACKGROUND, 1 the source 'volume'
    ListPlaces list;      // the file list
    Place ok, cancel;     // the buttons at the top right
    Point label[4]; // trn1 and trn2 under the BACKGROUND well, trn1 and trn3 under the source well
};

extern const char *trn1; // trn1: "Введите имя", the first label under each well
extern const char *trn2; // trn2: "BACKGROUNDа", under the BACKGROUND well
extern const char *trn3; // trn3: "исходного 'объeма'", under the source well
extern const ConvertPlaces CONVERT_PLACES; // CONVERT_PLACES: where the Convert dialog's parts are

// transform: draws the dialog with its top-left corner at (x, y).
void transform(int x, int y);
// make_active: field f (0 BACKGROUND, 1 source) becomes active and is emptied.
void make_active(int f);
// convert_switch / convert_cancel / convert_ok: the handlers of ACT_SWITCH,
// ACT_CANCEL and ACT_OK.
void convert_switch();
void convert_cancel();
void convert_ok();
