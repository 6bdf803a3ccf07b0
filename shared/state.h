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

// The dialog slots: the index of a dialog in k, dela, happend, errpis and PLACE.
enum Slot : int {
    SLOT_VIEW = 0,    // View: show a BMP file
    SLOT_CONVERT = 1, // Convert: make a stereogram
    SLOT_HELP = 2,    // Help: the help text, page by page
    SLOT_ABOUT = 3,   // About: the program's credits
    SLOT_EXIT = 4,    // Exit: the question before the program ends
    SLOT_ERROR = 5,   // the error box, opened by the screen rebuild, not by the menu
};
constexpr int NSLOT = NDIALOG + 1; // the dialogs and the error box

// The action codes in happend: what a dialog's handler is to carry out.
enum Action : int16_t {
    ACT_NONE = 0,   // nothing pending
    ACT_OK = 1,     // OK, or Enter
    ACT_CANCEL = 2, // Cancel, or Esc
    ACT_SWITCH = 3, // Convert: the other field becomes active (Tab)
    ACT_BACK = 4,   // Help: the page before (Back, Left)
    ACT_NEXT = 5,   // Help: the page after (Next, Right)
    ACT_UP = 6,     // file list: one row up (its up button, Up)
    ACT_DOWN = 7,   // file list: one row down (its down button, Down)
    ACT_DONE = 8,   // file list: the highlighted name into the field (Done, Space)
};

extern int16_t happend[NSLOT]; // happend: pending Action of slot i
extern int16_t errpis[NSLOT];  // errpis: the saved-screen buffer holds the screen under i
extern int16_t whaterr[2];     // whaterr: [0] error code to show, [1] error box open
extern int16_t numbmp[2];      // numbmp: file list [0] highlighted row, [1] its entry
extern int16_t mirkle;         // mirkle: active Convert field, 0 BACKGROUND, 1 source
extern int16_t wher[10];       // wher: menu buttons' left x (0-4) and right x (5-9)
extern int32_t keyka;          // keyka: key code read by the keyboard block

// The whole key codes (scan code, then character) that the loop and the name
// fields act on.
constexpr uint16_t K_ENTER = 0x1C0D; // Enter: OK
constexpr uint16_t K_ESC = 0x011B;   // Esc: Cancel, or Exit from the menu bar
constexpr uint16_t K_UP = 0x4800;    // Up: the file list one row up
constexpr uint16_t K_DOWN = 0x5000;  // Down: the file list one row down
constexpr uint16_t K_LEFT = 0x4B00;  // Left: Help's Back
constexpr uint16_t K_RIGHT = 0x4D00; // Right: Help's Next
constexpr uint16_t K_SPACE = 0x3920; // Space: the file list's Done
constexpr uint16_t K_TAB = 0x0F09;   // Tab: Convert's other field
constexpr uint16_t K_BACK = 0x0E08;  // Backspace: the last character out
constexpr uint16_t K_F1 = 0x3B00;    // F1: Help from the menu bar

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
