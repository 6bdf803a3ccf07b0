// The graphics device on the in-memory screen.
#include "platform/platform.h"
#include "ui/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class Graph : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plat_font_open(), 0);
        initgraph(false);
    }
    static int count(int c) {
        int n = 0;
        for (auto &row : screen)
            for (uint8_t p : row) n += p == c;
        return n;
    }
};

TEST_F(Graph, BarIncludesBothCornersAndClips) {
    struct Case {
        int l, t, r, b, filled;
    } cases[] = {
        {10, 20, 10, 20, 1},           // one pixel
        {10, 20, 19, 29, 100},         // both corners in
        {-5, -5, 2, 2, 9},             // clipped at the top left
        {1020, 760, 1030, 770, 4 * 8}, // clipped at the bottom right
        {0, 0, 1024, 768, 1024 * 768}, // the whole screen
        {2000, 10, 2010, 20, 0},       // entirely off
    };
    for (const Case &c : cases) {
        initgraph(false);
        setfillstyle(1, 9);
        bar(c.l, c.t, c.r, c.b);
        EXPECT_EQ(count(9), c.filled) << c.l << "," << c.t << " " << c.r << "," << c.b;
    }
}

TEST_F(Graph, LineDrawsBothEndsAndClips) {
    setcolor(5);
    line(10, 10, 20, 10);
    EXPECT_EQ(count(5), 11);
    line(30, 40, 33, 50); // steep diagonal
    EXPECT_EQ(screen[40][30], 5);
    EXPECT_EQ(screen[50][33], 5);
    EXPECT_EQ(count(5), 11 + 11);
    line(1020, 5, 1030, 5); // runs off the right edge
    EXPECT_EQ(count(5), 11 + 11 + 4);
}

TEST_F(Graph, ScreenBlockFormatAndRoundTrip) {
    for (int y = 0; y < SCR_H; ++y)
        for (int x = 0; x < SCR_W; ++x) screen[y][x] = uint8_t(x * 7 + y * 3);
    std::vector<uint8_t> blk(imagesize(100, 200, 111, 219));
    EXPECT_EQ(blk.size(), 244u); // the pointer's block
    getimage(100, 200, 111, 219, blk.data());
    EXPECT_EQ(blk[0] | blk[1] << 8, 11);
    EXPECT_EQ(blk[2] | blk[3] << 8, 19);
    EXPECT_EQ(blk[4], screen[200][100]);
    EXPECT_EQ(blk[4 + 12], screen[201][100]); // rows follow each other
    uint8_t before[SCR_H][SCR_W];
    std::memcpy(before, screen, sizeof screen);
    setfillstyle(1, 1);
    bar(100, 200, 111, 219);
    putimage(100, 200, blk.data(), 0);
    EXPECT_EQ(std::memcmp(before, screen, sizeof screen), 0);
}

TEST_F(Graph, BlockReachingBelowTheScreen) {
    setfillstyle(1, 3);
    bar(0, 0, 1023, 767);
    std::vector<uint8_t> blk(imagesize(1012, 760, 1023, 779));
    getimage(1012, 760, 1023, 779, blk.data());
    EXPECT_EQ(blk[4 + 7 * 12], 3); // last screen row
    EXPECT_EQ(blk[4 + 8 * 12], 0); // below the screen reads 0
    std::vector<uint8_t> other(blk.size(), 8);
    std::memcpy(other.data(), blk.data(), 4);
    putimage(1012, 760, other.data(), 0);
    EXPECT_EQ(count(8), 12 * 8); // only its rows on the screen are drawn
    putimage(1012, 760, blk.data(), 0);
    EXPECT_EQ(count(3), 1024 * 768);
}

// A row put or read in one call moves the pixels, clips and marks the dirty
// area exactly as the same number of putpixel / getpixel calls.
TEST_F(Graph, RowsAsPixelByPixel) {
    struct Case {
        int x, y, n;
    } cases[] = {{0, 0, 1024}, {10, 5, 3},   {-5, 100, 20}, {1010, 767, 30}, {-10, 3, 1100},
                 {-40, 9, 30}, {1024, 9, 5}, {3, -1, 9},    {3, 768, 9},     {7, 7, 0}};
    std::vector<uint8_t> src(1101), got(1101), want(1101);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    static uint8_t by_pixel[SCR_H][SCR_W];
    for (const Case &c : cases) {
        DirtyRect d1, d2;
        bool p;
        initgraph(false);
        graph_take_dirty(&d1, &p);
        for (int i = 0; i < c.n; ++i) putpixel(c.x + i, c.y, src[size_t(i)]);
        graph_take_dirty(&d1, &p);
        std::memcpy(by_pixel, screen, sizeof screen);
        for (int i = 0; i < c.n; ++i) want[size_t(i)] = uint8_t(getpixel(c.x + i, c.y));
        initgraph(false);
        graph_take_dirty(&d2, &p);
        putrow(c.x, c.y, src.data(), c.n);
        graph_take_dirty(&d2, &p);
        EXPECT_EQ(std::memcmp(by_pixel, screen, sizeof screen), 0) << c.x << " " << c.y;
        EXPECT_TRUE(d1.x0 > d1.x1
                        ? d2.x0 > d2.x1
                        : d1.x0 == d2.x0 && d1.y0 == d2.y0 && d1.x1 == d2.x1 && d1.y1 == d2.y1)
            << c.x << " " << c.y;
        std::fill(got.begin(), got.end(), 0x55);
        getrow(c.x, c.y, got.data(), c.n);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.n, want.begin())) << c.x << " " << c.y;
        EXPECT_EQ(got[size_t(c.n)], 0x55) << "nothing past n";
    }
}

TEST_F(Graph, PaletteKeepsSixBits) {
    asmpalette(7, 255, 64, 63);
    EXPECT_EQ(dac[7][0], 63);
    EXPECT_EQ(dac[7][1], 0);
    EXPECT_EQ(dac[7][2], 63);
}

TEST_F(Graph, TextWidthIsTheAdvanceOfOuttextxy) {
    for (int size : {6, 8, 9}) {
        settextstyle(10, 0, size);
        const char *s = "Convert \x8F\xE0\xA8\xA2\xA5\xE2 ~_.-"; // with Cyrillic
        initgraph(false);
        setcolor(1);
        outtextxy(100, 100, s);
        std::vector<uint8_t> whole(&screen[0][0], &screen[0][0] + SCR_W * SCR_H);
        initgraph(false);
        int x = 100;
        for (const char *p = s; *p; ++p) {
            char one[2] = {*p, 0};
            outtextxy(x, 100, one);
            x += textwidth(one);
        }
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), &screen[0][0])) << "size " << size;
        EXPECT_EQ(x - 100, textwidth(s));
    }
}

TEST_F(Graph, EveryByteHasAGlyphAndTheScrollCaptionsAreArrows) {
    for (int c = 1; c < 256; ++c) EXPECT_GT(plat_font_glyph(8, uint8_t(c))->advance, 0) << c;
    // The two scroll captions are mirror images of each other: up and down.
    const PlatGlyph *up = plat_font_glyph(8, 0xCF), *down = plat_font_glyph(8, 0xD1);
    ASSERT_EQ(up->w, down->w);
    ASSERT_EQ(up->h, down->h);
    ASSERT_GT(up->h, 8);
    int same = 0;
    for (int y = 0; y < up->h; ++y)
        for (int x = 0; x < up->w; ++x)
            same += up->bits[y * up->w + x] == down->bits[(up->h - 1 - y) * up->w + x];
    EXPECT_GT(same, up->w * up->h * 9 / 10);
}

TEST_F(Graph, LayoutsFit) {
    // A line of help text in 20 pixels, a caption inside a 30-pixel button.
    struct Case {
        int size, room;
    } cases[] = {{6, 20}, {8, 29}, {9, 30}};
    for (const Case &c : cases) {
        int top = 99, bottom = -1;
        for (int ch = 0x20; ch < 256; ++ch) {
            if (ch >= 0xB0 && ch <= 0xDF) continue; // box drawing reaches the cell's edges
            const PlatGlyph *g = plat_font_glyph(c.size, uint8_t(ch));
            if (g->h == 0) continue;
            top = std::min(top, g->top);
            bottom = std::max(bottom, g->top + g->h - 1);
        }
        EXPECT_GE(top, 0) << "size " << c.size;
        EXPECT_LT(bottom, c.room) << "size " << c.size;
    }
}

} // namespace
