// The drawn pointer, its save block and the hit test.
#include "ui/graph.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Draws the pointer over known pictures on the in-memory screen and checks the pixels, the dirty
// area, the hit test and the buttons. The movement tests write the global mouse directly, call
// first_show, then mike after each change, and hide_pointer to get the covered pixels back. The
// pattern's values run from 40 to 89, clear of the pointer's colours 0, 12 and 17, so ink and
// background can't be confused.
void pattern() {
    for (int y = 0; y < SCR_H; ++y)
        for (int x = 0; x < SCR_W; ++x) screen[y][x] = uint8_t(40 + (x ^ y) % 50);
}

TEST(Pointer, BitmapDraws106PixelsInItsThreeColours) {
    initgraph(false);
    // 99 is none of the three colours, so a 0 counted below comes from the pointer, not from the
    // background.
    setfillstyle(1, 99);
    bar(0, 0, 50, 50);
    cur(10, 10);
    int n[256] = {};
    for (int y = 0; y <= 50; ++y)
        for (int x = 0; x <= 50; ++x) ++n[screen[y][x]];
    EXPECT_EQ(n[0] + n[12] + n[17], 106);
    EXPECT_EQ(screen[10][10], 0);  // the hot spot: cell 1
    EXPECT_EQ(screen[11][10], 12); // cell 2
    EXPECT_EQ(screen[14][11], 17); // cell 3
    EXPECT_EQ(screen[10][11], 99); // transparent
    EXPECT_EQ(screen[28][17], 0);  // the last row
}

TEST(Pointer, MovesAndRestoresTheScreenAtTheEdges) {
    struct Case {
        int x, y;
    } cases[] = {{1012, 768}, {1012, 749}, {0, 0}, {500, 760}};
    for (const Case &c : cases) {
        initgraph(false);
        pattern();
        uint8_t before[SCR_H][SCR_W];
        std::memcpy(before, screen, sizeof screen);
        mouse = {int16_t(c.x), int16_t(c.y), 0, 0};
        first_show();
        // At y = 768 the pointer lies wholly below the screen, so there is no change to expect.
        if (c.y < SCR_H) {
            EXPECT_NE(std::memcmp(before, screen, sizeof screen), 0) << c.x << "," << c.y;
        }
        hide_pointer();
        EXPECT_EQ(std::memcmp(before, screen, sizeof screen), 0) << c.x << "," << c.y;
        show_pointer();
        // Each move must put back the old place before it saves the new one, or the last hide
        // leaves traces.
        mouse.x = 300, mouse.y = 300;
        mike();
        mouse.x = 600, mouse.y = 400;
        mike();
        hide_pointer();
        EXPECT_EQ(std::memcmp(before, screen, sizeof screen), 0) << c.x << "," << c.y;
    }
}

TEST(Pointer, AtTheRightEdgeItsBlockEndsOnTheLastColumn) {
    initgraph(false);
    pattern();
    mouse = {1012, 300, 0, 0};
    first_show();
    EXPECT_EQ(screen[310][1022], 0);                      // the arrow's row 10 reaches column 10
    // 1023 ^ 310 is 713 and 713 % 50 is 13, so this pixel holds 53.
    EXPECT_EQ(screen[310][1023], 40 + (1023 ^ 310) % 50); // the block's column, untouched
    EXPECT_EQ(curs[0] | curs[1] << 8, 11);
}

TEST(Pointer, StillMouseRedrawsNothing) {
    initgraph(false);
    mouse = {200, 200, 0, 0};
    first_show();
    DirtyRect r;
    bool pal;
    video_take_dirty(&r, &pal);
    mouse.b1 = 1; // a press without motion
    mike();
    mouse.b1 = 0;
    mike();
    EXPECT_FALSE(video_take_dirty(&r, &pal));
}

TEST(Pointer, HitTestIsStrictlyInside) {
    struct Case {
        int x, y, hit;
    } cases[] = {
        {447, 500, 0}, {448, 500, 1}, {577, 500, 0}, {576, 500, 1},
        {500, 485, 0}, {500, 486, 1}, {500, 515, 0}, {500, 514, 1},
    };
    for (const Case &c : cases) {
        mouse = {int16_t(c.x), int16_t(c.y), 1, 0};
        EXPECT_EQ(internal(447, 485, 577, 515), c.hit) << c.x << "," << c.y;
    }
}

TEST(Pointer, OnlyTheRightButtonQuits) {
    mouse = {10, 10, 1, 0};
    EXPECT_EQ(press(0), 0);
    // b1 stays 1, so only b2 changes the answer, which is 1 and not the field's 2.
    mouse.b2 = 2;
    EXPECT_EQ(press(0), 1);
}

} // namespace
