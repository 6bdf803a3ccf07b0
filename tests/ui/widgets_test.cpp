// Panels, wells, shadowed text, buttons, the menu bar and the caret.
#include "platform/platform.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Gives each test a font and a fresh screen; the tests then draw a widget and compare single
// pixels, or whole sets of one colour, with the expected ones. Drawing also changes the global
// colour, fill and text size, and some tests check what a widget leaves there.
class Widgets : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plat_font_open(), 0);
        initgraph(false);
        // The caret test leaves this global counter at -1, so it is reset for whichever test runs
        // next.
        schetchik[0] = 0;
    }
    // Both corners are included and nothing is clipped: the rectangle must lie on the screen,
    // since its coordinates index the array directly.
    static Pixels of(int c, int l, int t, int r, int b) {
        Pixels p;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (screen[y][x] == c) p.insert({x, y});
        return p;
    }
};

// The panels and wells, the raised buttons, the menu bar and the caret in its
// bright phase are drawn in the goldens (tests/golden), pixel for pixel; the
// tests here hold what no golden shows.

TEST_F(Widgets, ShadowedTextDoublesEveryStrokeToTheLeft) {
    settextstyle(userfont, 0, 8);
    textik(300, 300, "Help");
    Pixels text = of(24, 280, 290, 400, 340), shadow = of(0, 280, 290, 400, 340);
    ASSERT_FALSE(text.empty());
    // Strokes drawn twice, one column apart, leave no pixel without a neighbour in its row.
    for (auto [x, y] : text) // each stroke pixel has its twin one to the left or right
        EXPECT_TRUE(text.count({x - 1, y}) || text.count({x + 1, y})) << x << "," << y;
    EXPECT_EQ(cur_color, 24);
}

// No golden holds a button pressed.
TEST_F(Widgets, ButtonDownMovesTheCaptionAndSwapsItsColours) {
    knp(100, 100, 230, 130, "Convert", 0);
    Pixels face_up = of(65, 101, 101, 229, 129);
    EXPECT_EQ(cur_color, 65);
    EXPECT_EQ(text_size, 8);
    EXPECT_EQ(fill_color, 154);
    knp(100, 100, 230, 130, "Convert", 1);
    Pixels face_down = of(0, 101, 101, 229, 129);
    EXPECT_EQ(screen[100][100], 120);
    EXPECT_EQ(screen[130][230], 83);
    EXPECT_EQ(cur_color, 0);
    Pixels moved;
    for (auto [x, y] : face_up) moved.insert({x - 2, y + 1});
    EXPECT_EQ(moved, face_down);
}

TEST_F(Widgets, CaptionWiderThanItsButtonStartsLeftOfIt) {
    settextstyle(userfont, 0, 8);
    const char *cap = "Convert";
    int w = textwidth(cap) - 3; // a difference of -3 gives an offset of -1, not -2
    knp(300, 100, 300 + w, 130, cap, 0);
    // The scan spans the screen's full width because the caption may reach past the button's
    // sides.
    Pixels drawn = of(65, 0, 101, 1023, 129);
    initgraph(false);
    settextstyle(userfont, 0, 8);
    setcolor(65);
    // With the offset of -1 the two passes start at x = 302 and 301; an offset of -2 would put
    // both one column further left and fail the comparison.
    outtextxy(300 - 1 + 3, 101, cap);
    outtextxy(300 - 1 + 2, 101, cap);
    EXPECT_EQ(drawn, of(65, 0, 101, 1023, 129));
}

TEST_F(Widgets, MenuButtonsAndOthersDrawNothing) {
    const int left[5] = {67, 257, 447, 637, 827};
    for (int i = 0; i < 5; ++i) {
        initgraph(false);
        menu(i, 7); // any op but 0 is down
        EXPECT_EQ(screen[700][left[i]], 120) << i;
        EXPECT_EQ(screen[730][left[i] + 130], 83) << i;
        EXPECT_EQ(screen[731][left[i]], 0) << i;
    }
    for (int num : {5, 6, -1}) {
        initgraph(false);
        DirtyRect r;
        bool pal;
        // Empties the pending mark first, so a dirty area found after menu can only come from
        // menu.
        video_take_dirty(&r, &pal);
        menu(num, 0);
        EXPECT_FALSE(video_take_dirty(&r, &pal)) << num;
    }
}

// The bright phase, 1, is in the view and convert goldens; every other phase
// draws the caret in black.
TEST_F(Widgets, CaretColourFollowsTheBlinkPhase) {
    struct Case {
        int phase, colour;
    } cases[] = {{0, 0}, {2, 0}, {-1, 0}};
    for (const Case &c : cases) {
        setfillstyle(1, 5);
        bar(0, 0, 50, 50);
        schetchik[0] = int16_t(c.phase);
        ukaz(10, 10);
        EXPECT_EQ(screen[10][10], c.colour);
        EXPECT_EQ(screen[40][10], c.colour); // 31 pixels: y to y + 30
        EXPECT_EQ(screen[41][10], 5);
    }
}

} // namespace
