// The file list: its rows, the highlight, scrolling, and Done.
#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "unit.h"

#include <cstdio>

namespace {

// Where each instance's list stands on the screen.
struct Where {
    int l, t, r, b, tx, ty;
};
constexpr Where LIST[2] = {{312, 322, 538, 478, 320, 325}, {507, 332, 733, 488, 515, 335}};

class FileList : public DialogTest {
  protected:
    // expected_rows: the list interior as a full drawing of the window with
    // top entry top and the highlight on row hl would leave it.
    static std::vector<uint8_t> expected_rows(int inst, int top, int hl) {
        const Where &w = LIST[inst];
        std::vector<uint8_t> saved = region(0, 0, SCR_W - 1, SCR_H - 1);
        setfillstyle(1, 0);
        bar(w.l, w.t, w.r, w.b);
        settextstyle(userfont, 0, 8);
        for (int r = 0; r < 6; ++r) {
            char s[13] = {};
            std::memcpy(s, names[top + r], 12);
            setcolor(r == hl ? 22 : 31);
            outtextxy(w.tx, w.ty + 25 * r, s);
            outtextxy(w.tx + 1, w.ty + 25 * r, s);
        }
        std::vector<uint8_t> want = region(w.l, w.t, w.r, w.b);
        std::memcpy(screen, saved.data(), saved.size());
        return want;
    }
    static std::vector<uint8_t> rows(int inst) {
        const Where &w = LIST[inst];
        return region(w.l, w.t, w.r, w.b);
    }
    static std::vector<std::string> numbered(int n) {
        std::vector<std::string> v;
        char s[24];
        for (int i = 0; i < n; ++i) std::snprintf(s, sizeof s, "pic%03d.bmp", i), v.push_back(s);
        return v;
    }
    // step: one list step by its key, in the open dialog.
    static void step(uint16_t key) { keys({key}); }
};

TEST_F(FileList, EmptyTable) {
    open(0);
    EXPECT_EQ(rows(0), expected_rows(0, 0, 0));
    EXPECT_TRUE(all(rows(0), 0));
    std::vector<uint8_t> screen_before = region(0, 0, SCR_W - 1, SCR_H - 1);
    step(DOWN);
    step(UP);
    EXPECT_TRUE(delays().empty()); // no animation, no pause
    EXPECT_EQ(region(0, 0, SCR_W - 1, SCR_H - 1), screen_before);
    type("abc");
    step(SPACE);
    EXPECT_EQ(ima[0], 0);
    EXPECT_EQ(imach, 0);
    EXPECT_EQ(rast, 0);
}

TEST_F(FileList, ThreeNames) {
    for (int inst : {0, 1}) {
        SCOPED_TRACE(inst);
        SetUp();
        set_names({"a.bmp", "b.bmp", "c.bmp"});
        open(inst);
        EXPECT_EQ(rows(inst), expected_rows(inst, 0, 0));
        EXPECT_STREQ(nodin, "a.bmp");
        step(DOWN);
        step(DOWN);
        EXPECT_EQ(numbmp[0], 2);
        EXPECT_EQ(numbmp[1], 2);
        EXPECT_STREQ(nodin, "c.bmp");
        step(DOWN); // nothing below the last name
        EXPECT_EQ(numbmp[1], 2);
        EXPECT_EQ(delays().size(), 2u);
        EXPECT_EQ(rows(inst), expected_rows(inst, 0, 2));
    }
}

TEST_F(FileList, SevenNamesScrollAtTheBottom) {
    set_names(numbered(7));
    open(1);
    for (int i = 0; i < 5; ++i) step(DOWN);
    EXPECT_EQ(numbmp[0], 5);
    EXPECT_EQ(numbmp[1], 5);
    EXPECT_EQ(rows(1), expected_rows(1, 0, 5));
    step(DOWN);
    EXPECT_EQ(numbmp[0], 5);
    EXPECT_EQ(numbmp[1], 6);
    EXPECT_EQ(rows(1), expected_rows(1, 1, 5));
    EXPECT_STREQ(nodin, "pic006.bmp");
    step(DOWN);
    EXPECT_EQ(numbmp[1], 6);
    EXPECT_EQ(delays(), std::vector<int>(6, 200));
}

TEST_F(FileList, ScrollAtTheTop) {
    set_names(numbered(10));
    open(0);
    for (int i = 0; i < 9; ++i) step(DOWN); // window 4 to 9, highlight on 9
    EXPECT_EQ(rows(0), expected_rows(0, 4, 5));
    for (int i = 0; i < 5; ++i) step(UP); // highlight on row 0, entry 4
    EXPECT_EQ(numbmp[0], 0);
    EXPECT_EQ(numbmp[1], 4);
    step(UP);
    EXPECT_EQ(numbmp[0], 0);
    EXPECT_EQ(numbmp[1], 3);
    EXPECT_EQ(rows(0), expected_rows(0, 3, 0));
    EXPECT_STREQ(nodin, "pic003.bmp");
    for (int i = 0; i < 3; ++i) step(UP);
    EXPECT_EQ(rows(0), expected_rows(0, 0, 0));
    size_t n = delays().size();
    step(UP); // at the first name: nothing
    EXPECT_EQ(delays().size(), n);
    EXPECT_EQ(text_size, 9); // the field's style after the pass, as always
}

TEST_F(FileList, HundredNames) {
    set_names(numbered(100));
    open(0);
    for (int i = 0; i < 105; ++i) step(DOWN);
    EXPECT_EQ(numbmp[1], 99);
    EXPECT_EQ(numbmp[0], 5);
    EXPECT_EQ(rows(0), expected_rows(0, 94, 5));
    EXPECT_EQ(delays().size(), 99u);
}

TEST_F(FileList, TwelveCharacterNamesWhole) {
    set_names({"abcdefgh.bmp", "ijklmnop.bmp"});
    open(0);
    EXPECT_STREQ(nodin, "abcdefgh.bmp");
    EXPECT_EQ(nodin[12], 0);
    EXPECT_EQ(rows(0), expected_rows(0, 0, 0));
    step(DOWN);
    step(SPACE);
    EXPECT_STREQ(ima, "ijklmnop.bmp");
    EXPECT_EQ(imach, 12);
    settextstyle(userfont, 0, 9);
    EXPECT_EQ(rast, textwidth("ijklmnop.bmp"));
}

TEST_F(FileList, ButtonsAnimateAndComeBackUp) {
    set_names(numbered(3));
    open(0);
    std::vector<uint8_t> down_button = region(550, 450, 580, 480);
    std::vector<uint8_t> done_button = region(584, 360, 714, 390);
    click(565, 465); // list down
    EXPECT_EQ(numbmp[1], 1);
    click(650, 375); // Done
    EXPECT_STREQ(ima, "pic001.bmp");
    EXPECT_EQ(region(550, 450, 580, 480), down_button);
    EXPECT_EQ(region(584, 360, 714, 390), done_button);
    EXPECT_EQ(delays(), (std::vector<int>{200, 200}));
}

TEST_F(FileList, HeldArrowRepeatsEveryPass) {
    set_names(numbered(10));
    open(1);
    pass("move 764 475\ndown\n");
    for (int i = 1; i < 4; ++i) pass(); // held for four passes
    pass("up\n");
    EXPECT_EQ(numbmp[1], 4);
    EXPECT_EQ(delays().size(), 4u);
}

// The wheel steps the list as its buttons do, one step and one pause a notch,
// over the list's well and its scroll buttons only.
class Wheel : public FileList {
  protected:
    // spin: the pointer to (x, y), the wheel turned n notches, and passes passes.
    static void spin(int x, int y, int n, int passes) {
        pass("move " + std::to_string(x) + " " + std::to_string(y) + "\nwheel " +
             std::to_string(n) + "\n");
        for (int i = 1; i < passes; ++i) pass();
    }
};

TEST_F(Wheel, StepsBothLists) {
    // A point in each list's well, and one on its down button.
    const int well[2][2] = {{425, 400}, {620, 410}}, button[2][2] = {{565, 465}, {764, 475}};
    for (int inst : {0, 1}) {
        SCOPED_TRACE(inst);
        SetUp();
        set_names(numbered(10));
        open(inst);
        const Where &w = LIST[inst];
        std::vector<uint8_t> frame = region(w.l - 2, w.t - 2, w.r + 2 + 50, w.b + 2);
        spin(well[inst][0], well[inst][1], -7, 7); // down seven: the window scrolls once
        EXPECT_EQ(numbmp[1], 7);
        EXPECT_EQ(numbmp[0], 5);
        pass("move 900 20\n");
        EXPECT_EQ(rows(inst), expected_rows(inst, 2, 5));
        EXPECT_EQ(delays(), std::vector<int>(7, 200));
        spin(button[inst][0], button[inst][1], 2, 2); // up two, over the down button
        EXPECT_EQ(numbmp[1], 5);
        EXPECT_STREQ(nodin, "pic005.bmp");
        pass("move 900 20\n");
        EXPECT_EQ(rows(inst), expected_rows(inst, 2, 3));
        // Both buttons came back up; nothing outside the list changed.
        std::vector<uint8_t> now = region(w.l - 2, w.t - 2, w.r + 2 + 50, w.b + 2);
        for (int y = 0; y < w.b - w.t + 5; ++y)
            for (int x = w.r - w.l + 5; x < w.r - w.l + 55; ++x) {
                size_t i = size_t(y) * size_t(w.r - w.l + 55) + size_t(x);
                ASSERT_EQ(now[i], frame[i]) << "at " << x << ", " << y;
            }
        EXPECT_EQ(delays().size(), 9u);
    }
}

TEST_F(Wheel, OneNotchAPassAndOnlyOverTheList) {
    set_names(numbered(10));
    open(1);
    spin(620, 410, -3, 1); // three notches, one pass: one step
    EXPECT_EQ(numbmp[1], 1);
    pass();
    pass();
    EXPECT_EQ(numbmp[1], 3);
    pass();
    EXPECT_EQ(numbmp[1], 3);
    // Elsewhere a notch does nothing: the dialog's other parts, the name
    // field, the screen outside, and where the View list would be.
    for (auto [x, y] : {std::pair{700, 225}, {360, 230}, {900, 20}, {400, 400}, {503, 410}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        spin(x, y, -1, 2);
        EXPECT_EQ(numbmp[1], 3);
    }
    EXPECT_EQ(delays().size(), 3u);
    // At the ends of the list a notch is no step, as the buttons are not.
    spin(620, 410, 5, 5);
    EXPECT_EQ(numbmp[1], 0);
    EXPECT_EQ(delays().size(), 6u);
}

TEST_F(Wheel, NoListOpen) {
    set_names(numbered(10));
    std::vector<uint8_t> screen_before = region(0, 0, SCR_W - 1, SCR_H - 1);
    spin(620, 410, -2, 2);
    spin(425, 400, -2, 2);
    pass("move 900 20\n");
    EXPECT_EQ(numbmp[1], 0);
    EXPECT_TRUE(delays().empty());
    EXPECT_EQ(region(0, 0, SCR_W - 1, SCR_H - 1), screen_before);
}

} // namespace
