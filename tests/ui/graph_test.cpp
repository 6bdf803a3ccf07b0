// The graphics device on the in-memory screen.
#include "platform/platform.h"
#include "ui/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

#ifdef __linux__
// The workers follow the processors the process may run on: pinned to one or
// two of them, it counts one or two, however many the machine has.
TEST(Processors, CountFollowsTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(plat_cpus(), CPU_COUNT(&all));
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(plat_cpus(), CPU_COUNT(&some));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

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

// Clearing a block gives its whole pages back and clears its ragged ends by
// hand: every byte of it reads 0, every byte beside it is kept.
TEST(Memory, ZeroClearsTheBlockAndNothingBeside) {
    std::vector<uint8_t> m(5 * 4096 + 300, 0xA5);
    for (auto [from, n] : {std::pair{17, 3 * 4096 + 100}, {1, 10}, {4000, 200}, {0, 0}}) {
        std::fill(m.begin(), m.end(), 0xA5);
        plat_zero(m.data() + from, n);
        for (size_t i = 0; i < m.size(); ++i)
            ASSERT_EQ(m[i], i >= size_t(from) && i < size_t(from + n) ? 0 : 0xA5)
                << from << " " << i;
    }
}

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
        video_take_dirty(&d1, &p);
        for (int i = 0; i < c.n; ++i) putpixel(c.x + i, c.y, src[size_t(i)]);
        video_take_dirty(&d1, &p);
        std::memcpy(by_pixel, screen, sizeof screen);
        for (int i = 0; i < c.n; ++i) want[size_t(i)] = uint8_t(getpixel(c.x + i, c.y));
        initgraph(false);
        video_take_dirty(&d2, &p);
        putrow(c.x, c.y, src.data(), c.n);
        video_take_dirty(&d2, &p);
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

// Only a write that changes a pixel marks it dirty: the same drawing a
// second time leaves nothing to present, and a change marks just its pixels.
TEST_F(Graph, OnlyChangedPixelsAreDirty) {
    static uint8_t block[4 + 20 * 10];
    struct Case {
        const char *what;
        void (*draw)(int c);
        DirtyRect changed; // what drawing in colour 5 over colour 4 marks
    } cases[] = {
        {"bar",
         [](int c) {
             setfillstyle(1, c);
             bar(100, 100, 119, 109);
         },
         {100, 100, 119, 109}},
        {"caret line",
         [](int c) {
             setcolor(c);
             line(300, 235, 300, 265);
         },
         {300, 235, 300, 265}},
        {"diagonal",
         [](int c) {
             setcolor(c);
             line(10, 10, 20, 15);
         },
         {10, 10, 20, 15}},
        {"pixel", [](int c) { putpixel(7, 8, c); }, {7, 8, 7, 8}},
        {"text",
         [](int c) {
             setcolor(c);
             settextstyle(10, 0, 9);
             outtextxy(400, 300, "l");
         },
         {-1, -1, -1, -1}},
        {"block",
         [](int c) {
             getimage(600, 600, 619, 609, block);
             for (int i = 4; i < 4 + 200; ++i) block[i] = uint8_t(c);
             block[4 + 55] = 4; // one pixel of the old colour in row 2
             putimage(600, 600, block, 0);
         },
         {600, 600, 619, 609}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        initgraph(false);
        setfillstyle(1, 4);
        bar(0, 0, SCR_W - 1, SCR_H - 1);
        DirtyRect r;
        bool pal;
        video_take_dirty(&r, &pal);
        c.draw(5);
        ASSERT_TRUE(video_take_dirty(&r, &pal));
        EXPECT_FALSE(pal);
        if (c.changed.x0 >= 0) {
            EXPECT_EQ(r.x0, c.changed.x0);
            EXPECT_EQ(r.y0, c.changed.y0);
            EXPECT_EQ(r.x1, c.changed.x1);
            EXPECT_EQ(r.y1, c.changed.y1);
        }
        std::vector<uint8_t> once(&screen[0][0], &screen[0][0] + SCR_W * SCR_H);
        c.draw(5);
        EXPECT_FALSE(video_take_dirty(&r, &pal));
        EXPECT_TRUE(std::equal(once.begin(), once.end(), &screen[0][0]));
    }
    // The text's mark is its ink, not its cell: a one-pixel change stays one pixel.
    initgraph(false);
    DirtyRect r;
    bool pal;
    video_take_dirty(&r, &pal);
    setcolor(5);
    settextstyle(10, 0, 9);
    outtextxy(400, 300, "l");
    const PlatGlyph *g = plat_font_glyph(9, 'l');
    ASSERT_TRUE(video_take_dirty(&r, &pal));
    EXPECT_EQ(r.x0, 400 + g->left);
    EXPECT_EQ(r.y0, 300 + g->top);
    screen[300 + g->top][400 + g->left] = 0; // one pixel of ink lost
    outtextxy(400, 300, "l");
    ASSERT_TRUE(video_take_dirty(&r, &pal));
    EXPECT_EQ(r.x0, r.x1);
    EXPECT_EQ(r.y0, r.y1);
    // The palette: writing the value it holds is no change.
    asmpalette(3, 10, 20, 30);
    video_take_dirty(&r, &pal);
    asmpalette(3, 10, 20, 30);
    EXPECT_FALSE(video_take_dirty(&r, &pal));
    asmpalette(3, 10, 20, 31);
    EXPECT_TRUE(video_take_dirty(&r, &pal));
    EXPECT_TRUE(pal);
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

// The name field (size 9) draws a character two pixels into its slot, then
// blanks the slot's first column for the old caret, and the next character's
// caret goes on the column after the slot. So the ink must keep to columns 1
// to advance - 1, and twelve slots of at most 18 pixels fit the fields' wells.
TEST_F(Graph, NameFieldCharactersFitTheirSlot) {
    int widest = 0;
    for (int c = 0; c < 256; ++c) {
        const PlatGlyph *g = plat_font_glyph(9, uint8_t(c));
        widest = std::max(widest, g->advance);
        if (g->w == 0) continue;
        EXPECT_GE(g->left + 2, 1) << "byte " << c;
        EXPECT_LE(g->left + 2 + g->w, g->advance) << "byte " << c;
    }
    EXPECT_LE(widest, 18);
    // Letters of ordinary width keep the font's own pixels and advance.
    EXPECT_EQ(plat_font_glyph(9, 'a')->advance, 12);
    EXPECT_EQ(plat_font_glyph(9, 'w')->advance, 18);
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
