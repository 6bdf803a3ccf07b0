// The one-line name entry field of the View and Convert dialogs.
#pragma once

extern char word[2]; // word: one character and its zero, to draw and measure it

// inputname: one step of keyboard handling and caret drawing for the field
// kindmas with origin (x, y) in dialog dnum (0 View, 1 Convert).
void inputname(int dnum, char *kindmas, int x, int y);
// whatthat: 0 when byte c may stand in a file name, else 1.
int whatthat(unsigned char c);
// sbros: empties a field; op 0 also marks dialog t closed.
void sbros(int t, char *kindmas, int op);
// nametoname: puts nodin into the field (op 0 View, 1 BACKGROUND, 2 source).
void nametoname(char *kindmas, int x, int y, int op);
