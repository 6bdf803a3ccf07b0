// The Convert dialog's fields, and Cancel in both dialogs.
#include "dialogs/convert.h"
#include "dialogs/namefield.h"
#include "ui/widgets.h"
#include "unit.h"

namespace {

using Convert = DialogTest;

// Field wells' interiors and caret x at a text width.
constexpr int BG_L = 247, BG_T = 212, BG_R = 473, BG_B = 248;
constexpr int SRC_L = 247, SRC_T = 332, SRC_R = 473, SRC_B = 368;

int width9(const char *s) {
    settextstyle(userfont, 0, 9);
    return textwidth(s);
}

TEST(ConvertTexts, LabelBytes) {
    EXPECT_EQ(std::string(trn1), "\x82\xa2\xa5\xa4\xa8\xe2\xa5 \xa8\xac\xef");
    EXPECT_EQ(std::string(trn2), "BACKGROUND\xa0");
    EXPECT_EQ(std::string(trn3), "\xa8\xe1\xe5\xae\xa4\xad\xae\xa3\xae '\xae\xa1\xea"
                                 "e\xac\xa0'");
}

TEST_F(Convert, TabSwitchesAndEmptiesTheFieldThatTakesTheKeys) {
    open(1);
    EXPECT_EQ(mirkle, 0);
    EXPECT_TRUE(all(region(249, 215, 249, 245), 31)); // caret in the BACKGROUND well
    type("tex.bmp");
    int w = width9("tex.bmp");
    keys({TAB});
    one_pass();
    EXPECT_EQ(mirkle, 1);
    EXPECT_STREQ(bcgr, "tex.bmp");
    EXPECT_EQ(imach, 0);
    EXPECT_TRUE(all(region(249 + w, 215, 249 + w, 245), 0)); // old caret erased
    EXPECT_FALSE(all(region(BG_L, BG_T, BG_R, BG_B), 0));    // its text stays
    EXPECT_TRUE(all(region(249, 335, 249, 365), 31));        // caret in the source well
    type("dep.bmp");
    keys({TAB});
    one_pass();
    EXPECT_EQ(mirkle, 0);
    EXPECT_EQ(bcgr[0], 0);
    EXPECT_STREQ(ishd, "dep.bmp");
    std::vector<uint8_t> bg = region(BG_L, BG_T, BG_R, BG_B);
    for (size_t i = 0; i < bg.size(); ++i) {
        int x = BG_L + int(i) % (BG_R - BG_L + 1);
        if (x != 249) {
            ASSERT_EQ(bg[i], 0) << "BACKGROUND well not empty at x " << x;
        }
    }
    EXPECT_FALSE(all(region(SRC_L, SRC_T, SRC_R, SRC_B), 0));
}

TEST_F(Convert, ClickOnAWell) {
    open(1);
    type("tex.bmp");
    click(300, 230); // the active field: emptied again
    EXPECT_EQ(mirkle, 0);
    EXPECT_EQ(bcgr[0], 0);
    EXPECT_EQ(imach, 0);
    type("abc");
    click(300, 350); // the other field
    EXPECT_EQ(mirkle, 1);
    EXPECT_STREQ(bcgr, "abc");
    EXPECT_EQ(imach, 0);
    int w = width9("abc");
    EXPECT_TRUE(all(region(249 + w, 215, 249 + w, 245), 0));
    click(245, 350); // on the well's outline: no hit
    EXPECT_EQ(mirkle, 1);
}

TEST_F(Convert, DoneFillsTheActiveFieldOnly) {
    set_names({"depth.bmp", "tex.bmp"});
    open(1);
    type("bg.bmp");
    keys({TAB, DOWN, SPACE});
    EXPECT_STREQ(ishd, "tex.bmp");
    EXPECT_STREQ(bcgr, "bg.bmp");
    EXPECT_EQ(imach, 7);
    EXPECT_EQ(mirkle, 1);
}

TEST_F(Convert, EnterAndOkNeedTheActiveFieldFilled) {
    open(1);
    keys({ENTER});
    click(700, 225); // OK
    EXPECT_EQ(dela[1], 1);
    EXPECT_EQ(happend[1], 0);
    EXPECT_EQ(key_waits(), 0);
}

// Cancel puts back exactly what was under the dialog; reopening starts afresh.
TEST_F(Convert, CancelRestoresTheScreen) {
    struct Case {
        int dialog;
        bool by_key; // Esc rather than the Cancel button
        int bx, by;  // Cancel button's inside
    } cases[] = {{0, true, 0, 0}, {0, false, 650, 295}, {1, true, 0, 0}, {1, false, 700, 275}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << (c.by_key ? " Esc" : " button"));
        SetUp();
        set_names({"a.bmp", "b.bmp"});
        for (int y = 0; y < SCR_H; ++y)
            for (int x = 0; x < SCR_W; ++x) screen[y][x] = uint8_t(x * 7 + y * 3);
        for (int i = 0; i < 5; ++i) menu(i, 0); // as the title screen has it
        first_show();
        std::vector<uint8_t> before = region(0, 0, SCR_W - 1, SCR_H - 1);
        open(c.dialog);
        type("abc");
        if (c.dialog == 1) {
            keys({TAB});
            type("def");
        }
        if (c.by_key)
            keys({ESC});
        else
            click(c.bx, c.by);
        EXPECT_EQ(dela[c.dialog], 0);
        EXPECT_EQ(errpis[c.dialog], 0);
        EXPECT_EQ(region(0, 0, SCR_W - 1, SCR_H - 1), before);
        EXPECT_EQ(ima[0] | bcgr[0] | ishd[0], 0);
        EXPECT_EQ(mirkle, 0);
        open(c.dialog);
        EXPECT_EQ(imach, 0);
        EXPECT_STREQ(nodin, "a.bmp");
        EXPECT_TRUE(all(region(c.dialog ? 249 : 315, c.dialog ? 215 : 235, c.dialog ? 249 : 315,
                               c.dialog ? 245 : 265),
                        31));
        keys({ENTER});
        EXPECT_EQ(dela[c.dialog], 1); // OK needs a new name
    }
}

} // namespace
