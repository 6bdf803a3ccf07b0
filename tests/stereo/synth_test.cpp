// The synthesis on the in-memory screen: size tests, rows, centring, output.
#include "pictures.h"

#include "stereo/strip.h"
#include "stereo/synth.h"
#include "tests/support/plain_shift.h"
#include "ui/graph.h"

#include <cstring>

namespace {

class Synth : public InFolder {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        initgraph(false);
    }
    // fds: how many files this process has open.
    static int fds() {
        int n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
             it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
    // expect_dac: the DAC holds the colour table of file b at 6 bits.
    static void expect_dac(const Bytes &b) {
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(dac[i][0], b[54 + 4 * i + 2] >> 2) << i;
            ASSERT_EQ(dac[i][1], b[54 + 4 * i + 1] >> 2) << i;
            ASSERT_EQ(dac[i][2], b[54 + 4 * i] >> 2) << i;
        }
    }
    // expect_stereo: result 0, the screen shows the reference rows centred,
    // "stereo.bmp" holds them, and the DAC the BACKGROUND's colours.
    static void expect_stereo(const std::string &bgname, const std::string &dname) {
        Bytes bg = load(bgname), d = load(dname);
        Reference ref = reference(bg, d);
        int before = fds();
        ASSERT_EQ(algoritm(bgname.c_str(), dname.c_str()), 0);
        EXPECT_EQ(fds(), before);
        int x0 = (1024 - ref.w) / 2, y0 = (768 - ref.h) / 2;
        for (int y = 0; y < ref.h; ++y) {
            if (y0 + y >= 0 && y0 + y < 768) {
                ASSERT_EQ(Bytes(&screen[y0 + y][x0], &screen[y0 + y][x0] + ref.w), ref.rows[y])
                    << y;
            }
        }
        ASSERT_EQ(load("stereo.bmp"), ref.file);
        expect_dac(bg);
    }
};

// texture: a BACKGROUND whose row y, column x holds a value that differs
// between the two, so that moved or mixed-up pixels show.
Pic texture(int w, int h) {
    Pic p;
    p.w = w, p.h = h;
    p.px = [](int x, int y) { return (x * 7 + y * 31 + 1) & 255; };
    return p;
}
Pic flat(int w, int h, int v) {
    Pic p;
    p.w = w, p.h = h;
    p.px = [v](int, int) { return v; };
    p.pal = [](int i, int c) { return 255 - ((i + c) & 255); };
    return p;
}

struct SizeCase {
    int bgw, bgh, dw, dh, result;
};

class Sizes : public Synth, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Sizes, TestsInOrderBeforeDrawing) {
    SizeCase c = GetParam();
    save("bg.bmp", texture(c.bgw, c.bgh));
    save("d.bmp", random_pic(c.dw, c.dh, 7));
    save("stereo.bmp", Bytes{1, 2, 3});
    if (c.result == 0) {
        expect_stereo("bg.bmp", "d.bmp");
        return;
    }
    int before = fds();
    EXPECT_EQ(algoritm("bg.bmp", "d.bmp"), c.result);
    EXPECT_EQ(fds(), before);
    expect_dac(load("bg.bmp")); // loaded before the tests
    for (auto &row : screen)
        for (uint8_t v : row) ASSERT_EQ(v, 0);
    EXPECT_EQ(load("stereo.bmp"), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sizes,
    ::testing::Values(SizeCase{127, 4, 16, 4, 4}, SizeCase{128, 4, 16, 4, 0},
                      SizeCase{256, 4, 16, 4, 0}, SizeCase{257, 4, 16, 4, 3},
                      SizeCase{256, 3, 768, 3, 0}, // sum 1024, x0 = 0
                      SizeCase{256, 3, 769, 3, 1}, // sum 1025
                      SizeCase{300, 2, 800, 2, 1}, // not 3: the sum first
                      SizeCase{100, 2, 1000, 2, 1}, SizeCase{128, 9, 16, 9, 0}, // equal heights
                      SizeCase{128, 9, 16, 10, 2},                              // one row taller
                      SizeCase{300, 9, 16, 10, 2}, // not 3: heights first
                      SizeCase{100, 9, 16, 9, 4},
                      SizeCase{131, 5, 0, 5, 0},     // 0 wide: the BACKGROUND alone
                      SizeCase{129, 800, 64, 800, 0} // taller than the screen
                      ),
    [](const auto &i) {
        const SizeCase &c = i.param;
        return "bg" + std::to_string(c.bgw) + "x" + std::to_string(c.bgh) + "_depth" +
               std::to_string(c.dw) + "x" + std::to_string(c.dh);
    });

// The tuned copies leave every byte of the strip as the plain ones do, over
// random rows of every kind: all texture widths, depth widths from 0 to the
// most that fits (odd ones too), depth bytes anywhere from all 0 to 5 (no
// step) to all 255 (the largest), in runs and in noise.
TEST(StripShift, SameStripAsThePlainLoop) {
    std::mt19937 g(15);
    uint8_t spare[STRIP_MARGIN + STRIP_SIZE + STRIP_MARGIN], plain[STRIP_SIZE], tex[256], ris[1024];
    uint8_t *strip = spare + STRIP_MARGIN;
    for (int n = 0; n < 20000; ++n) {
        int gor2 = 128 + int(g() % 129);
        int gor = n % 7 == 0 ? int(g() % 12) : int(g() % unsigned(1024 - gor2 + 1));
        int kind = int(g() % 6);
        for (int j = 0; j < 1024; ++j) {
            switch (kind) {
            case 0:
                ris[j] = uint8_t(g());
                break; // noise
            case 1:
                ris[j] = uint8_t(g() % 6);
                break; // no step
            case 2:
                ris[j] = g() % 3 ? 255 : uint8_t(g() % 6);
                break; // the largest
            case 3:
                ris[j] = j % 97 < 40 ? uint8_t(6 + j % 50 * 5) : 0;
                break; // runs
            case 4:
                ris[j] = g() % 10 < 3 ? uint8_t(g()) : uint8_t(g() % 6);
                break; // sparse noise
            default:
                ris[j] = uint8_t(g() % 2 ? 6 * (g() % 43) : g());
                break;
            }
        }
        for (int i = 0; i < gor2; ++i) tex[i] = uint8_t(g());
        for (uint8_t &b : spare) b = uint8_t(g()); // the untiled tail as it was left
        Bytes margins(spare, spare + STRIP_MARGIN);
        margins.insert(margins.end(), strip + STRIP_SIZE, strip + STRIP_SIZE + STRIP_MARGIN);
        tile_strip(strip, tex, gor2);
        std::memcpy(plain, strip, STRIP_SIZE);
        shift_strip(strip, ris, gor, gor2, (gor + gor2) / 2);
        plain_shift(plain, ris, gor, gor2);
        ASSERT_EQ(std::memcmp(strip, plain, STRIP_SIZE), 0)
            << "gor " << gor << " gor2 " << gor2 << " kind " << kind;
        Bytes after(spare, spare + STRIP_MARGIN);
        after.insert(after.end(), strip + STRIP_SIZE, strip + STRIP_SIZE + STRIP_MARGIN);
        ASSERT_EQ(after, margins) << "the margins are left as they were";
    }
}

// The strip holds 2048 / gor2 whole copies of the row and keeps its tail.
TEST(StripShift, TilingLeavesTheTail) {
    for (int gor2 : {128, 129, 200, 255, 256}) {
        uint8_t strip[STRIP_SIZE], tex[256];
        for (int i = 0; i < gor2; ++i) tex[i] = uint8_t(i * 3 + 1);
        std::memset(strip, 0xEE, sizeof strip);
        tile_strip(strip, tex, gor2);
        int whole = STRIP_SIZE / gor2 * gor2;
        for (int i = 0; i < STRIP_SIZE; ++i)
            ASSERT_EQ(strip[i], i < whole ? tex[i % gor2] : 0xEE) << gor2 << " " << i;
    }
}

TEST_F(Synth, FilesThatCannotBeOpened) {
    save("bg.bmp", texture(128, 4));
    save("d.bmp", flat(16, 4, 0));
    uint8_t dac0[256][3];
    std::memset(dac, 9, sizeof dac);
    std::memcpy(dac0, dac, sizeof dac);
    EXPECT_EQ(algoritm("none.bmp", "d.bmp"), 5);
    EXPECT_EQ(std::memcmp(dac, dac0, sizeof dac), 0);
    EXPECT_EQ(algoritm("bg.bmp", "none.bmp"), 6);
    expect_dac(load("bg.bmp"));
    EXPECT_FALSE(exists("stereo.bmp"));
}

TEST_F(Synth, SizesOf32768AndMoreAreRefusedAsUnopenable) {
    Pic topdown = texture(128, 10);
    topdown.height_field = -0x8000; // top-down, 32768 rows
    save("td.bmp", topdown);
    save("bg.bmp", texture(128, 10));
    Pic wide = flat(16, 10, 0);
    wide.height_field = 0x8000;
    save("d.bmp", wide);
    int before = fds();
    EXPECT_EQ(algoritm("td.bmp", "td.bmp"), 5);
    EXPECT_EQ(algoritm("bg.bmp", "td.bmp"), 6);
    EXPECT_EQ(algoritm("bg.bmp", "d.bmp"), 6);
    EXPECT_EQ(fds(), before);
    EXPECT_FALSE(exists("stereo.bmp"));
}

// A depth map of step 0 everywhere leaves the texture repeated: output
// column m of row y is column (h + m) mod gor2 of BACKGROUND row y, rows being
// found from the data offset (extra bytes after the pixels move nothing).
TEST_F(Synth, FlatDepthRepeatsTheTexture) {
    for (int extra : {0, 3})
        for (int v : {0, 5}) {
            Pic bg = texture(131, 20);
            bg.extra = extra;
            save("bg.bmp", bg);
            save("d.bmp", flat(300, 20, v));
            ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0);
            Bytes b = load("bg.bmp");
            int w = 431, h = w / 2, x0 = (1024 - w) / 2, y0 = (768 - 20) / 2;
            for (int y = 0; y < 20; ++y)
                for (int m = 0; m < w; ++m) {
                    size_t pos = 1078 + size_t(19 - y) * 132 + (h + m) % 131;
                    ASSERT_EQ(screen[y0 + y][x0 + m], b[pos]) << extra << " " << y << " " << m;
                }
        }
}

// Depth v over depth columns 200 to 311 of a 512-wide map: over that stretch
// the texture repeats every 128 - v / 6 pixels (but for one pixel where the
// two passes meet), away from it every 128.
TEST_F(Synth, StepShortensTheRepeat) {
    struct {
        int v, step;
    } cases[] = {{0, 0}, {5, 0}, {6, 1}, {60, 10}, {120, 20}, {255, 42}};
    for (auto c : cases) {
        Pic bg;
        bg.w = 128, bg.h = 1;
        bg.px = [](int x, int) { return x; };
        save("bg.bmp", bg);
        Pic d;
        d.w = 512, d.h = 1;
        d.px = [v = c.v](int x, int) { return x >= 200 && x <= 311 ? v : 0; };
        save("d.bmp", d);
        ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0);
        const uint8_t *row = &screen[383][(1024 - 640) / 2];
        int p = 128 - c.step, off = 0, flat = 0;
        for (int m = 200 + c.step / 2; m < 312; ++m) {
            off += row[m] != row[m + p];
            flat += row[m] != (320 + m) % 128; // what a depth of 0 shows
        }
        EXPECT_LE(off, 1) << c.v;
        EXPECT_EQ(flat > 0, c.step > 0) << c.v;
        for (int m = 0; m < 512; m += m == 199 ? 113 : 1) {
            ASSERT_EQ(row[m], row[m + 128]) << c.v << " " << m;
        }
    }
}

TEST_F(Synth, WorkedRow) {
    Pic bg;
    bg.w = 128, bg.h = 1;
    bg.px = [](int x, int) { return x; };
    save("bg.bmp", bg);
    Pic d;
    d.w = 128, d.h = 1;
    d.px = [](int x, int) { return x == 64 ? 60 : x == 100 ? 12 : 0; };
    save("d.bmp", d);
    ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0);
    const uint8_t *row = &screen[383][(1024 - 256) / 2];
    for (int m = 0; m < 256; ++m) {
        int want = m == 69 ? 59 : m == 187 ? 69 : m == 227 ? 101 : m % 128;
        EXPECT_EQ(row[m], want) << m;
    }
}

TEST_F(Synth, CentredOnTheScreen) {
    // 128 + 871 = 999 wide from column 12; 601 high from row 83.
    Pic bg = texture(128, 601);
    bg.px = [](int x, int y) { return 100 + (x + y) % 100; };
    save("bg.bmp", bg);
    save("d.bmp", random_pic(871, 601, 3));
    setfillstyle(1, 77);
    bar(0, 0, 1023, 767);
    expect_stereo("bg.bmp", "d.bmp");
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            bool in = x >= 12 && x < 12 + 999 && y >= 83 && y < 83 + 601;
            if (!in) {
                ASSERT_EQ(screen[y][x], 77) << x << " " << y;
            }
        }
}

TEST_F(Synth, EarlierOutputAsEitherInput) {
    save("bg.bmp", texture(128, 40));
    save("d.bmp", random_pic(100, 40, 5));
    ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0); // 228 wide: a BACKGROUND itself
    Bytes first = load("stereo.bmp");
    save("d2.bmp", random_pic(300, 40, 6));
    Reference a = reference(first, load("d2.bmp"));
    ASSERT_EQ(algoritm("stereo.bmp", "d2.bmp"), 0);
    EXPECT_EQ(load("stereo.bmp"), a.file);
    save("stereo.bmp", first);
    Reference b = reference(load("bg.bmp"), first);
    ASSERT_EQ(algoritm("bg.bmp", "stereo.bmp"), 0);
    EXPECT_EQ(load("stereo.bmp"), b.file);
}

// A depth map 0 pixels wide gives the BACKGROUND alone, one BACKGROUND wide:
// the centre sample the left pass reads is depth 0, even right after a map
// whose first column stood out as far as it can; a map with no rows gives a
// file with none.
TEST_F(Synth, DepthMapWithNoColumns) {
    save("bg.bmp", texture(140, 30));
    save("deep.bmp", flat(50, 30, 255));
    save("none.bmp", Pic{0, 30});
    save("nothing.bmp", Pic{0, 0});
    for (const char *d : {"none.bmp", "nothing.bmp"}) {
        SCOPED_TRACE(d);
        ASSERT_EQ(algoritm("bg.bmp", "deep.bmp"), 0);
        std::memset(screen, 0, sizeof screen);
        expect_stereo("bg.bmp", d);
    }
    EXPECT_EQ(load("stereo.bmp").size(), 1078u);
}

TEST_F(Synth, DepthIsTheIndexNotTheColour) {
    save("bg.bmp", texture(160, 30));
    Pic d = random_pic(200, 30, 11);
    save("d1.bmp", d);
    d.pal = [](int i, int c) { return (i * 91 + c * 17) & 255; };
    save("d2.bmp", d);
    ASSERT_EQ(algoritm("bg.bmp", "d1.bmp"), 0);
    Bytes one = load("stereo.bmp");
    ASSERT_EQ(algoritm("bg.bmp", "d2.bmp"), 0);
    EXPECT_EQ(load("stereo.bmp"), one);
}

// The output header describes the file; the reserved words, the resolutions,
// the important colours are the BACKGROUND's, its colour table the
// BACKGROUND's as decoded: a short one ends in black.
TEST_F(Synth, OutputHeader) {
    Pic bg = texture(130, 12);
    bg.entries = 16;
    Bytes b = bg.bytes();
    auto put32 = [&](size_t o, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(v >> (8 * i));
    };
    put32(2, 0xDEAD), put32(6, 0x12345678), put32(34, 77), put32(38, 1111), put32(42, 2222),
        put32(50, 7);
    save("bg.bmp", b);
    save("d.bmp", random_pic(201, 12, 2));
    ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0);
    Bytes s = load("stereo.bmp");
    auto u32 = [&](size_t o) {
        return uint32_t(s[o] | s[o + 1] << 8 | s[o + 2] << 16 | s[o + 3] << 24);
    };
    int w = 331, data = (w + 1) * 12;
    EXPECT_EQ(s.size(), size_t(1078 + data));
    EXPECT_EQ(s[0], 'B');
    EXPECT_EQ(s[1], 'M');
    EXPECT_EQ(u32(2), uint32_t(1078 + data));
    EXPECT_EQ(u32(6), 0x12345678u);
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), uint32_t(w));
    EXPECT_EQ(u32(22), 12u);
    EXPECT_EQ(s[26] | s[27] << 8, 1);
    EXPECT_EQ(s[28] | s[29] << 8, 8);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), uint32_t(data));
    EXPECT_EQ(u32(38), 1111u);
    EXPECT_EQ(u32(42), 2222u);
    EXPECT_EQ(u32(46), 256u);
    EXPECT_EQ(u32(50), 7u);
    EXPECT_TRUE(std::equal(s.begin() + 54, s.begin() + 54 + 64, b.begin() + 54));
    for (int i = 54 + 64; i < 1078; ++i) ASSERT_EQ(s[i], 0) << "entry " << (i - 54) / 4;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(dac[i][c], i < 16 ? b[54 + 4 * i + 2 - c] >> 2 : 0) << i;
    for (int y = 0; y < 12; ++y) EXPECT_EQ(s[1078 + y * (w + 1) + w], 0) << "padding of row " << y;
    // The rows come from the data offset, right after the short table.
    int x0 = (1024 - w) / 2, y0 = (768 - 12) / 2;
    for (int y = 0; y < 12; ++y)
        for (int m = 0; m < w; ++m)
            ASSERT_EQ(screen[y0 + y][x0 + m], s[1078 + (11 - y) * (w + 1) + m]);
    EXPECT_EQ(screen[y0][x0], b[54 + 64 + 11 * 132 + (w / 2) % 130]);
}

TEST_F(Synth, LargestOutput) {
    save("bg.bmp", random_pic(256, 768, 21));
    save("d.bmp", random_pic(768, 768, 22));
    expect_stereo("bg.bmp", "d.bmp");
}

// No folder to write into: the stereogram stays on the screen, result 6.
TEST_F(Synth, OutputCannotBeCreated) {
    save("bg.bmp", texture(128, 4));
    save("d.bmp", random_pic(16, 4, 1));
    std::string bg = (dir / "bg.bmp").string(), d = (dir / "d.bmp").string();
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(dir / "gone");
    int before = fds();
    EXPECT_EQ(algoritm(bg.c_str(), d.c_str()), 6);
    EXPECT_EQ(fds(), before);
    std::filesystem::current_path(dir);
    Reference ref = reference(load("bg.bmp"), load("d.bmp"));
    EXPECT_EQ(Bytes(&screen[382][(1024 - 144) / 2], &screen[382][(1024 - 144) / 2] + 144),
              ref.rows[0]);
    EXPECT_FALSE(exists("stereo.bmp"));
}

} // namespace
