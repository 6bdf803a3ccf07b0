// The widgets that give the interface its look; each draws once, at once.
#pragma once

#include <cstdint>

// schetchik: the caret's blink, [1] pass counter to 5000, [0] phase; the
// main loop advances it.
extern int16_t schetchik[2];

// windoors: raised panel filled with colour op.
void windoors(int x, int y, int x2, int y2, int op);
// winput: sunken well filled with colour op.
void winput(int x, int y, int x2, int y2, int op);
// textik: shadowed text at (x, y) in the current text style.
void textik(int x, int y, const char *txt);
// knp: push button with caption txt; op 0 up, any other value down.
void knp(int x, int y, int x2, int y2, const char *txt, int op);
// menu: menu-bar button num (0 View .. 4 Exit); op 0 up, else down.
void menu(int num, int op);
// ukaz: the text caret at (x, y) in the current blink phase.
void ukaz(int x, int y);
