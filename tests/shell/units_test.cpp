// Start-up pieces and the help page drawing, called in-process on the replay
// back end.
#include "dialogs/help.h"
#include "harness.h"
#include "platform/platform.h"
#include "shared/state.h"
#include "shell/startup.h"
#include "ui/graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// In a fresh folder of its own, with the program's resources when asked.
class Shell : public ::testing::Test {
  protected:
    void enter(bool resources) {
        const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::current_path(run_dir(std::string("units_") + t->name(), resources));
        ASSERT_EQ(plat_font_open(), 0);
        initgraph(false);
    }
    static void touch(const std::string &name, const std::string &data = "x") {
        write_bytes(name, data);
    }
    static std::string entry(int i) { return std::string(names[i], strnlen(names[i], 12)); }
};

TEST_F(Shell, FileTableFromTheFolder) {
    enter(false);
    getnamebmp();
    EXPECT_EQ(numname, 0);
    touch("b.bmp");
    touch("A.BMP");
    touch("12345678.bmp");  // 12 characters: fills its entry, no terminator
    touch("123456789.bmp"); // 13: does not fit, skipped
    touch(".hidden.bmp");
    touch("picture.bmpx");
    touch("\xd0\xbf\xd1\x80.bmp"); // Cyrillic "пр"
    fs::create_directory("folder.bmp");
    getnamebmp();
    ASSERT_EQ(numname, 4);
    EXPECT_EQ(entry(0), "12345678.bmp");
    EXPECT_EQ(entry(1), "A.BMP");
    EXPECT_EQ(entry(2), "b.bmp");
    EXPECT_EQ(entry(3), "\xAF\xE0.bmp"); // CP866 inside the program
    // A file written meanwhile is listed by the next scan; a removed one goes,
    // and the entry it leaves holds nothing.
    touch("stereo.bmp");
    fs::remove("b.bmp");
    fs::remove("A.BMP");
    getnamebmp();
    ASSERT_EQ(numname, 3);
    EXPECT_EQ(entry(1), "stereo.bmp");
    EXPECT_EQ(entry(3), "");
}

TEST_F(Shell, FileTableStopsAtAHundred) {
    enter(false);
    for (int i = 0; i < 105; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d.bmp", 1000 + i);
        touch(name);
    }
    getnamebmp();
    EXPECT_EQ(numname, 100);
    EXPECT_EQ(entry(0), "p1000.bmp");
    EXPECT_EQ(entry(99), "p1099.bmp");
}

TEST_F(Shell, HelpTextLongerThanItsBufferIsCut) {
    enter(false);
    touch("long.hlp", std::string(7000, 'a'));
    ASSERT_EQ(puthelp("long.hlp"), 0);
    EXPECT_EQ(nestr, 6300);
    touch("short.hlp", "ab\x0b");
    ASSERT_EQ(puthelp("short.hlp"), 0);
    EXPECT_EQ(nestr, 3);
    EXPECT_EQ(puthelp("missing.hlp"), 1);
}

TEST_F(Shell, PaletteFileIntensitiesAndAShortFile) {
    enter(false);
    std::string pal(768, '\0');
    pal[0] = char(3), pal[1] = char(252), pal[2] = char(255); // colour 0: b, g, r
    touch("full.pal", pal);
    ASSERT_EQ(setpal("full.pal"), 0);
    EXPECT_EQ(dac[0][0], 63); // red from byte 2
    EXPECT_EQ(dac[0][1], 63);
    EXPECT_EQ(dac[0][2], 0);
    for (auto &e : dac) e[0] = e[1] = e[2] = 9;
    touch("short.pal", std::string(6, char(200)));
    ASSERT_EQ(setpal("short.pal"), 0);
    EXPECT_EQ(dac[1][0], 50);
    EXPECT_EQ(dac[2][0], 0); // the missing part is black
    EXPECT_EQ(dac[255][2], 0);
    EXPECT_EQ(setpal("missing.pal"), 1);
}

TEST_F(Shell, ShortTitlePictureLeavesTheRestInColourZero) {
    enter(false);
    std::string strip(28204, char(77));
    strip[0] = char(939 & 255), strip[1] = char(939 >> 8), strip[2] = 29, strip[3] = 0;
    touch("short.bgf", strip + strip.substr(0, 4 + 940 * 10)); // one strip and ten rows
    graph(250);
    ASSERT_EQ(showpic(42, 50, "short.bgf"), 0);
    EXPECT_EQ(screen[50][42], 77);
    EXPECT_EQ(screen[89][981], 77);  // row 10 of the second strip: the last one there
    EXPECT_EQ(screen[90][42], 0);    // missing
    EXPECT_EQ(screen[649][981], 0);  // the picture's last pixel
    EXPECT_EQ(screen[650][42], 250); // below the picture
    EXPECT_EQ(showpic(42, 50, "missing.bgf"), 1);
}

// page_ink: pixels of colour 24 in the page area.
int page_ink() {
    int n = 0;
    for (int y = 108; y <= 540; ++y)
        for (int x = 110; x <= 912; ++x) n += screen[y][x] == 24;
    return n;
}

TEST_F(Shell, HelpPagesAreBoundedByTheText) {
    enter(false);
    const char text[] = "AB\x0b\x0b"
                        "C\x0c"
                        "D"; // page 1 empty, page 2 ends the text
    std::memcpy(helpmas, text, sizeof text - 1);
    nestr = int32_t(sizeof text - 1);
    struct Case {
        int page;
        bool ink;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {6, false}};
    for (const Case &c : cases) {
        initgraph(false);
        losk = int16_t(c.page);
        readik(122, 120);
        EXPECT_EQ(page_ink() > 0, c.ink) << "page " << c.page;
    }
    // Page 2 has two lines, 20 pixels apart, and nothing after the text's end.
    initgraph(false);
    losk = 2;
    readik(122, 120);
    bool line0 = false, line1 = false, line2 = false;
    for (int x = 110; x < 200; ++x)
        for (int y = 0; y < 20; ++y) {
            line0 = line0 || screen[120 + y][x] == 24;
            line1 = line1 || screen[140 + y][x] == 24;
            line2 = line2 || screen[160 + y][x] == 24;
        }
    EXPECT_TRUE(line0);
    EXPECT_TRUE(line1);
    EXPECT_FALSE(line2);
}

} // namespace
