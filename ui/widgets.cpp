/*
 * Builds panels, wells and buttons from one-pixel edge lines and a filled middle, with the drawing
 * calls of ui/graph.h. The relief comes from light and dark edge colours, and swapping them turns
 * raised into sunken. The drawing state is not restored: a call leaves the last colour, fill or
 * text style it set for later drawing. menu picks the place and caption and leaves the drawing to
 * knp.
 */
#include "ui/widgets.h"

#include "ui/graph.h"

int16_t schetchik[2];

void windoors(int x, int y, int x2, int y2, int op) {
    setcolor(31);
    line(x, y, x2 - 1, y);
    line(x, y, x, y2 - 1);
    setcolor(32);
    line(x, y2, x2, y2);
    line(x2, y, x2, y2);
    setcolor(7);
    line(x + 1, y + 1, x2 - 2, y + 1);
    line(x + 1, y + 1, x + 1, y2 - 2);
    setcolor(185);
    line(x + 1, y2 - 1, x2 - 1, y2 - 1);
    line(x2 - 1, y + 1, x2 - 1, y2 - 1);
    setfillstyle(1, op);
    bar(x + 2, y + 2, x2 - 2, y2 - 2);
}

void winput(int x, int y, int x2, int y2, int op) {
    setcolor(32);
    line(x, y, x2, y);
    line(x, y, x, y2);
    setcolor(185);
    line(x + 1, y + 1, x2 - 1, y + 1);
    line(x + 1, y + 1, x + 1, y2 - 1);
    setcolor(31);
    line(x + 2, y2 - 1, x2 - 1, y2 - 1);
    line(x2 - 1, y + 2, x2 - 1, y2 - 1);
    setcolor(7);
    line(x + 1, y2, x2, y2);
    line(x2, y + 1, x2, y2);
    setfillstyle(1, op);
    bar(x + 2, y + 2, x2 - 2, y2 - 2);
}

void textik(int x, int y, const char *txt) {
    // The shadow goes first so that the text covers it; the second copy, one pixel to the left,
    // thickens the strokes.
    setcolor(0);
    outtextxy(x + 1, y + 1, txt);
    setcolor(24);
    outtextxy(x, y, txt);
    outtextxy(x - 1, y, txt);
}

void knp(int x, int y, int x2, int y2, const char *txt, int op) {
    int light = op == 0 ? 83 : 120, dark = op == 0 ? 120 : 83;
    setcolor(light);
    line(x, y, x2, y);
    line(x, y, x, y2);
    setcolor(dark);
    line(x2, y, x2, y2);
    line(x, y2, x2, y2);
    setfillstyle(1, 154);
    bar(x + 1, y + 1, x2 - 1, y2 - 1);
    settextstyle(userfont, 0, 8);
    // The style must be set before this, since textwidth measures in the current size: a caption
    // 60 wide on a button 130 wide gets xx = 35.
    int xx = (x2 - x - textwidth(txt)) / 2;
    if (op == 0) {
        setcolor(0);
        outtextxy(x + xx + 4, y + 2, txt);
        setcolor(65);
        outtextxy(x + xx + 3, y + 1, txt);
        outtextxy(x + xx + 2, y + 1, txt);
    } else {
        setcolor(65);
        outtextxy(x + xx + 2, y + 3, txt);
        setcolor(0);
        outtextxy(x + xx + 1, y + 2, txt);
        outtextxy(x + xx, y + 2, txt);
    }
}

void menu(int num, int op) {
    static const char *const caption[5] = {"View", "Convert", "Help", "About", "Exit"};
    static const int left[5] = {67, 257, 447, 637, 827};
    if (num < 0 || num > 4) return;
    knp(left[num], 700, left[num] + 130, 730, caption[num], op == 0 ? 0 : 1);
}

void ukaz(int x, int y) {
    // Phase 1 draws the caret; any other phase paints it over in colour 0.
    setcolor(schetchik[0] == 1 ? 31 : 0);
    line(x, y, x, y + 30);
}
