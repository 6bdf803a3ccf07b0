// The name entry field: filter, editing, dialog keys, and the list's name.
#include "dialogs/namefield.h"
#include "unit.h"

namespace {

// The bytes a file name may hold; every other byte is refused.
bool accepted(int c) {
    return c == 0x2D || c == 0x2E || (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) ||
           c == 0x5F || (c >= 0x61 && c <= 0x7A) || c == 0x7E || (c >= 0x80 && c <= 0xAE);
}

TEST(Whatthat, AcceptsExactlyTheNameBytes) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(whatthat(static_cast<unsigned char>(c)), accepted(c) ? 0 : 1) << "byte " << c;
}

TEST(Whatthat, BoundaryBytes) {
    struct Case {
        unsigned char c;
        int want;
    } cases[] = {{0xAE, 0}, {0xAF, 1}, {0xE0, 1}, {'~', 0}, {'_', 0},  {'!', 1},
                 {' ', 1},  {'/', 1},  {'\\', 1}, {':', 1}, {0x80, 0}, {0x7F, 1}};
    for (const Case &k : cases) EXPECT_EQ(whatthat(k.c), k.want) << int(k.c);
}

using NameField = DialogTest;

TEST_F(NameField, TypingAndBackspace) {
    open(0);
    ASSERT_EQ(dela[0], 1);
    settextstyle(userfont, 0, 9);
    int wa = textwidth("a");
    type("ab");
    keys({BACKSPACE});
    EXPECT_STREQ(ima, "a");
    EXPECT_EQ(imach, 1);
    EXPECT_EQ(rast, wa);
    // The b's slot from x + rast to x + rast + width(b) is black but for the
    // caret at its left edge; the a is still drawn.
    settextstyle(userfont, 0, 9);
    int wb = textwidth("b");
    std::vector<uint8_t> slot = region(315 + wa + 1, 235, 315 + wa + wb, 265);
    EXPECT_TRUE(all(slot, 0));
    EXPECT_FALSE(all(region(317, 235, 316 + wa, 265), 0));
    EXPECT_TRUE(all(region(315 + wa, 235, 315 + wa, 265), 31)); // the caret, phase 1
}

TEST_F(NameField, TwelveCharactersAtMost) {
    open(0);
    type("abcdefgh.bmpx");
    EXPECT_STREQ(ima, "abcdefgh.bmp");
    EXPECT_EQ(imach, 12);
    keys({BACKSPACE});
    EXPECT_STREQ(ima, "abcdefgh.bm");
    EXPECT_EQ(imach, 11);
    EXPECT_EQ(ima[12], 0);
}

TEST_F(NameField, RefusedKeysAppendNothing) {
    open(0);
    settextstyle(userfont, 0, 9);
    std::vector<uint8_t> before = region(312, 232, 538, 268);
    keys({ENTER, TAB, BACKSPACE, 0x0221 /* ! */, 0x00AF /* п */, 0x00E0 /* р */});
    EXPECT_EQ(imach, 0);
    EXPECT_EQ(ima[0], 0);
    EXPECT_EQ(happend[0], 0);
    EXPECT_EQ(dela[0], 1);
    EXPECT_EQ(region(312, 232, 538, 268), before);
    keys({0x00AE}); // о is the last accepted byte
    EXPECT_EQ(static_cast<unsigned char>(ima[0]), 0xAE);
}

// The dialog keys as action codes, read straight from inputname.
TEST_F(NameField, DialogKeysBecomeActionCodes) {
    struct Case {
        int dnum;
        uint16_t key;
        const char *before; // the field's text
        int want;           // happend[dnum] afterwards
        bool caret;         // the caret is drawn in this call
    } cases[] = {
        {0, ENTER, "", 0, true}, {0, ENTER, "a", 1, false}, {1, ENTER, "a", 1, false},
        {0, ESC, "", 2, false},  {1, ESC, "a", 2, false},   {0, UP, "", 6, true},
        {1, DOWN, "", 7, true},  {0, SPACE, "a", 8, true},  {1, SPACE, "", 8, true},
        {0, TAB, "", 0, true},   {1, TAB, "", 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dnum << " " << std::hex << c.key << " '" << c.before << "'");
        std::memset(dela, 0, sizeof dela);
        std::memset(happend, 0, sizeof happend);
        dela[c.dnum] = 1;
        char buf[NAME_BUF] = {};
        sbros(128, buf, 1);
        setfillstyle(1, 0);
        bar(0, 0, 1023, 767);
        drain_keys();
        for (const char *p = c.before; *p; ++p) {
            poll(key_line(uint16_t(*p)));
            inputname(c.dnum, buf, 100, 100);
        }
        setfillstyle(1, 0);
        bar(0, 0, 1023, 767);
        poll(key_line(c.key));
        inputname(c.dnum, buf, 100, 100);
        EXPECT_EQ(happend[c.dnum], c.want);
        EXPECT_STREQ(buf, c.before);
        EXPECT_EQ(screen[110][100 + rast], c.caret ? 31 : 0);
    }
}

TEST_F(NameField, ClosedDialogOnlySetsTheStyle) {
    settextstyle(userfont, 0, 6);
    poll(key_line('a'));
    inputname(0, ima, 315, 235);
    EXPECT_EQ(text_size, 9);
    EXPECT_EQ(plat_key_read(), 'a'); // the key is left for others
    EXPECT_FALSE(plat_key_ready());
    EXPECT_EQ(ima[0], 0);
}

TEST_F(NameField, SpaceIsDoneAndNeverPartOfAName) {
    set_names({"one.bmp", "two.bmp"});
    open(0);
    type("x");
    keys({DOWN, SPACE});
    EXPECT_STREQ(ima, "two.bmp");
    EXPECT_EQ(imach, 7);
    EXPECT_EQ(happend[0], 0);
    EXPECT_EQ(delays(), (std::vector<int>{200, 200}));
}

TEST_F(NameField, NametonameWithEmptyNodin) {
    open(0);
    type("abc");
    nodin[0] = 0;
    nametoname(ima, 315, 235, 0);
    EXPECT_EQ(ima[0], 0);
    EXPECT_EQ(imach, 0);
    EXPECT_EQ(rast, 0);
    std::vector<uint8_t> well = region(316, 232, 538, 268);
    EXPECT_TRUE(all(well, 0));
    EXPECT_TRUE(all(region(315, 235, 315, 265), 31)); // the caret at the origin
}

TEST_F(NameField, NametonameTakesTheNameUnfiltered) {
    open(0);
    std::memcpy(nodin, "a b!.bmp", 9);
    nametoname(ima, 315, 235, 0);
    EXPECT_STREQ(ima, "a b!.bmp");
    EXPECT_EQ(imach, 8);
    EXPECT_EQ(text_size, 9);
    settextstyle(userfont, 0, 9);
    EXPECT_EQ(rast, textwidth("a b!.bmp"));
}

} // namespace
