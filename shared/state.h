// State that the main loop shares with the dialogs and the screen rebuild.
#pragma once

#include <cstdint>

constexpr int NDIALOG = 5;         // View, Convert, Help, About, Exit
constexpr int NAME_BUF = 13;       // an 8.3 name and its terminating zero
constexpr int NAME_MAX = 12;       // characters of a name
constexpr int NAMES_MAX = 100;     // entries of the file-name table
constexpr int PISOF_SIZE = 410005; // saved-screen buffer: the Help area and more
constexpr int PIC_SIZE = 28205;    // row buffer: one title strip or one picture row
constexpr int HELP_SIZE = 6300;    // the help text's buffer

extern int16_t k[NDIALOG];    // k: menu button i armed, waiting for the left button up
extern int16_t dela[NDIALOG]; // dela: dialog i open
extern int16_t happend[6];    // happend: pending action code of dialog i; 5 the error box
extern int16_t errpis[6];     // errpis: the saved-screen buffer holds the screen under i
extern int16_t whaterr[2];    // whaterr: [0] error code to show, [1] error box open
extern int16_t numbmp[2];     // numbmp: file list [0] highlighted row, [1] its entry
extern int16_t mirkle;        // mirkle: active Convert field, 0 BACKGROUND, 1 source
extern int16_t wher[10];      // wher: menu buttons' left x (0-4) and right x (5-9)
extern int32_t keyka;         // keyka: key code read by the keyboard block

extern char ima[NAME_BUF];   // ima: the View field's name
extern char bcgr[NAME_BUF];  // bcgr: the BACKGROUND field's name
extern char ishd[NAME_BUF];  // ishd: the source 'volume' field's name
extern char nodin[NAME_BUF]; // nodin: the file list's highlighted name
extern int16_t imach;        // imach: characters in the field being edited
extern int16_t rast;         // rast: pixel width of that field's text

extern char names[NAMES_MAX][NAME_MAX]; // names: the *.bmp file-name table
extern int16_t numname;                 // numname: entries in names

extern uint8_t *pisof;          // pisof: saved-screen buffer, one screen block
extern uint8_t pic[PIC_SIZE];   // pic: row buffer of the title picture strips
extern char helpmas[HELP_SIZE]; // helpmas: the help text
extern int32_t nestr;           // nestr: length of the help text
extern int16_t losk;            // losk: help page on show, kept across openings
