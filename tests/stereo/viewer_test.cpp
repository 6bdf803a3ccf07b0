// The picture viewer: positions, clipping, short files and refusals.
#include "pictures.h"

#include "stereo/viewer.h"
#include "ui/graph.h"

#include <cstring>

namespace {

class Viewer : public InFolder {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        initgraph(false);
    }
};

// A picture whose every pixel tells where it is, never 0.
Pic telling(int w, int h) {
    Pic p;
    p.w = w, p.h = h;
    p.px = [](int x, int y) { return 1 + (x + 7 * y) % 255; };
    return p;
}

struct Place {
    int w, h, x0, y0;
};

class Positions : public Viewer, public ::testing::WithParamInterface<Place> {};

TEST_P(Positions, DrawnCentredInItsColours) {
    Place c = GetParam();
    Pic p = telling(c.w, c.h);
    save("a.bmp", p);
    ASSERT_EQ(showbmp("a.bmp", 1), 0);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            int gx = x - c.x0, gy = y - c.y0;
            int want = gx >= 0 && gx < c.w && gy >= 0 && gy < c.h ? p.px(gx, gy) : 0;
            ASSERT_EQ(screen[y][x], want) << x << " " << y;
        }
    Bytes b = load("a.bmp");
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dac[i][0] << 16 | dac[i][1] << 8 | dac[i][2],
                  (b[56 + 4 * i] >> 2) << 16 | (b[55 + 4 * i] >> 2) << 8 | (b[54 + 4 * i] >> 2));
}

INSTANTIATE_TEST_SUITE_P(Table, Positions,
                         ::testing::Values(Place{1024, 768, 0, 0}, Place{640, 480, 192, 144},
                                           Place{101, 51, 461, 358}, // padding 3
                                           Place{102, 51, 461, 358}, // padding 2
                                           Place{103, 50, 460, 359}, // padding 1
                                           Place{1100, 800, -38, -16},
                                           Place{0, 50, 512, 359}, // no column: colour 0 only
                                           Place{30000, 3, -14488, 382}), // wider than pic
                         [](const auto &i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

TEST_F(Viewer, OtherOpKeepsThePalette) {
    save("a.bmp", telling(10, 10));
    std::memset(dac, 21, sizeof dac);
    ASSERT_EQ(showbmp("a.bmp", 0), 0);
    for (auto &e : dac) ASSERT_EQ(e[0] + e[1] + e[2], 63);
    EXPECT_EQ(screen[379][507], 1);
}

// Rows are found from the data offset, bottom row first: the rows a short
// file lacks are the top ones, and read as zeros.
TEST_F(Viewer, ShortFile) {
    Pic p = telling(16, 10);
    p.height_field = 100; // announces 100 rows, holds 10
    save("a.bmp", p);
    ASSERT_EQ(showbmp("a.bmp", 1), 0);
    int x0 = 504, y0 = 334;
    for (int i = 0; i < 100; ++i)
        for (int g = 0; g < 16; ++g)
            ASSERT_EQ(screen[y0 + i][x0 + g], i < 90 ? 0 : p.px(g, i - 90)) << i << " " << g;
}

// A missing file, and a refused or oversized one, leave screen and DAC as
// the caller left them.
TEST_F(Viewer, RefusedFilesTouchNothing) {
    Bytes td = telling(16, 10).bytes();
    td[28] = 24; // 24-bit colour
    save("td.bmp", td);
    Pic big = telling(16, 1);
    big.height_field = 0x8000;
    save("big.bmp", big);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) screen[y][x] = uint8_t(x ^ y);
    for (int i = 0; i < 256; ++i) dac[i][0] = uint8_t(i & 63), dac[i][1] = 5, dac[i][2] = 60;
    static uint8_t screen0[768][1024], dac0[256][3];
    std::memcpy(screen0, screen, sizeof screen);
    std::memcpy(dac0, dac, sizeof dac);
    for (const char *name : {"none.bmp", "td.bmp", "big.bmp"}) {
        EXPECT_EQ(showbmp(name, 1), 1) << name;
        EXPECT_EQ(std::memcmp(screen, screen0, sizeof screen), 0) << name;
        EXPECT_EQ(std::memcmp(dac, dac0, sizeof dac), 0) << name;
    }
}

} // namespace
