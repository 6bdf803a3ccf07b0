// The mouse, polled through the driver, and the program's own drawn pointer.
#pragma once

#include <cstdint>

// MOUSE: position of the pointer's hot spot and the two buttons.
struct MOUSE {
    int16_t x, y;   // hot spot, the pointer's top-left pixel
    int16_t b1, b2; // 1 while left is down; 2 while right is down
};

extern MOUSE mouse;         // mouse: the state of the last poll, written by m_pos only
extern int16_t wheel_notch; // wheel_notch: the wheel notch m_pos took: 1 up, -1 down, 0 none
extern int16_t mox, moy;    // mox, moy: where the pointer is drawn and curs was taken
extern uint8_t curs[244];   // curs: the 12 x 20 screen block under the pointer
extern const uint8_t strelka[19 * 11]; // strelka: the pointer bitmap, 0 clear, 1-3 colours

// mouse_init: resets and sets up the driver; the reset status, 0 for no mouse.
int mouse_init();
// m_pos: reads position and buttons into mouse, and one wheel notch into wheel_notch.
void m_pos();
// cur: draws the pointer with its top-left at (x, y).
void cur(int x, int y);
// mike: moves the drawn pointer to the mouse position when it moved.
void mike();
// press: 1 when the program is to quit (right button; Esc too when i != 0).
int press(int i);
// internal: 1 when the mouse lies strictly inside the rectangle.
int internal(int x1, int y1, int x2, int y2);
// hide_pointer / show_pointer: take the pointer off the screen before drawing
// and put it back after, at the drawn position (mox, moy).
void hide_pointer();
void show_pointer();
// first_show: the first show after a rebuild, at the mouse position.
void first_show();
