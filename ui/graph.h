// The graphics device: the small drawing interface the program is written
// against, over the machine's video memory (platform/video.h).
#pragma once

#include "platform/video.h"

#include <cstdint>

// initgraph: clears the screen and DAC to 0 and opens the display through the
// back end when show is true; 0 on success.
int initgraph(bool show);
// closegraph: leaves graphics mode (closes the display).
void closegraph();

// setcolor: colour of later line and outtextxy.
void setcolor(int c);
// setfillstyle: solid fill (pattern 1) in colour c.
void setfillstyle(int pattern, int c);
// bar: fills the rectangle, both corners included, clipped to the screen.
void bar(int l, int t, int r, int b);
// line: one pixel wide, both end points drawn, clipped.
void line(int x1, int y1, int x2, int y2);
// settextstyle: user font, horizontal, size n (6, 8 or 9).
void settextstyle(int font, int dir, int n);
// outtextxy: zero-terminated CP866 text with its cell's top-left at (x, y).
void outtextxy(int x, int y, const char *s);
// textwidth: the advance outtextxy uses for s in the current style.
int textwidth(const char *s);
// putpixel / getpixel: one pixel; off-screen writes are dropped, reads give 0.
void putpixel(int x, int y, int c);
int getpixel(int x, int y);
// putrow / getrow: n pixels of row y from column x, as n putpixel / getpixel
// calls would move them (same clipping, same dirty area), in one copy.
void putrow(int x, int y, const uint8_t *p, int n);
void getrow(int x, int y, uint8_t *p, int n);
// screen_row: the n pixels getrow(x, y, ., n) would copy, where they lie on
// the screen, to be read in place until the screen next changes; null when
// any of them lies off it.
const uint8_t *screen_row(int x, int y, int n);
// rows_ahead: rows y .. y + n - 1 are about to be drawn whole: their memory
// is made ready in one step (a hint; nothing on the screen changes).
void rows_ahead(int y, int n);
// imagesize: bytes of a screen block for the rectangle.
unsigned imagesize(int l, int t, int r, int b);
// getimage: copies a block off the screen (rows below or right of it read 0).
void getimage(int l, int t, int r, int b, void *buf);
// putimage: puts a block back in copy mode; off-screen parts are dropped.
void putimage(int x, int y, const void *buf, int op);
// asmpalette: writes DAC entry color, keeping 6 bits of each component.
void asmpalette(int color, int r, int g, int b);

// userfont: the font number passed to settextstyle, set at start-up.
extern int16_t userfont;

// Current drawing state, readable for tests.
extern int cur_color;  // colour of line / outtextxy
extern int fill_color; // colour of bar
extern int text_size;  // size of the current text style
