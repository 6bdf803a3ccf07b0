// The order of pixel and palette writes, seen through a graphics device that
// records every call: the viewer keeps the palette black until its last row
// is drawn, the synthesis draws in the BACKGROUND's colours.
#include "shared/state.h" // before the POSIX headers, whose NAME_MAX it shadows

#include "pictures.h"

#include "stereo/synth.h"
#include "stereo/viewer.h"
#include "ui/graph.h"

#include <cstring>

uint8_t pic[PIC_SIZE];

namespace {

uint8_t fake_dac[256][3];
uint8_t fake_screen[768][1024];
int pixels, pixels_in_black, palette_writes, palette_writes_after_last_pixel, reads;
bool palette_in_order = true;
const Bytes *expected_colours; // colours every pixel must be drawn in, or none

bool dac_black() {
    for (auto &e : fake_dac)
        if (e[0] | e[1] | e[2]) return false;
    return true;
}
bool dac_is(const Bytes &b) {
    for (int i = 0; i < 256; ++i)
        if (fake_dac[i][0] != b[56 + 4 * i] >> 2 || fake_dac[i][1] != b[55 + 4 * i] >> 2 ||
            fake_dac[i][2] != b[54 + 4 * i] >> 2)
            return false;
    return true;
}

void reset() {
    std::memset(fake_dac, 33, sizeof fake_dac);
    pixels = pixels_in_black = palette_writes = palette_writes_after_last_pixel = reads = 0;
    palette_in_order = true;
    expected_colours = nullptr;
}

} // namespace

void putpixel(int x, int y, int c) {
    ++pixels;
    pixels_in_black += dac_black();
    palette_writes_after_last_pixel = 0;
    if (expected_colours && !dac_is(*expected_colours)) expected_colours = nullptr;
    if (unsigned(x) < 1024u && unsigned(y) < 768u) fake_screen[y][x] = uint8_t(c);
}
int getpixel(int x, int y) {
    ++reads;
    return unsigned(x) < 1024u && unsigned(y) < 768u ? fake_screen[y][x] : 0;
}
// A row is n pixels, drawn or read in one call.
void putrow(int x, int y, const uint8_t *p, int n) {
    for (int i = 0; i < n; ++i) putpixel(x + i, y, p[i]);
}
void getrow(int x, int y, uint8_t *p, int n) {
    for (int i = 0; i < n; ++i) p[i] = uint8_t(getpixel(x + i, y));
}
const uint8_t *screen_row(int x, int y, int n) {
    reads += n; // read in place, as many pixels as getrow would have read
    return unsigned(y) < 768u && x >= 0 && x + n <= 1024 ? &fake_screen[y][x] : nullptr;
}
void rows_ahead(int, int) {}
void asmpalette(int color, int r, int g, int b) {
    if (color != palette_writes % 256) palette_in_order = false;
    ++palette_writes, ++palette_writes_after_last_pixel;
    fake_dac[color & 255][0] = uint8_t(r & 63), fake_dac[color & 255][1] = uint8_t(g & 63);
    fake_dac[color & 255][2] = uint8_t(b & 63);
}

namespace {

using Order = InFolder;

TEST_F(Order, ViewerShowsColoursOnlyAfterTheLastRow) {
    Pic p = random_pic(37, 21, 4);
    save("a.bmp", p);
    reset();
    ASSERT_EQ(showbmp("a.bmp", 1), 0);
    EXPECT_EQ(pixels, 37 * 21);
    EXPECT_EQ(pixels_in_black, pixels);
    EXPECT_EQ(palette_writes, 512); // 256 blacks, then 256 colours
    EXPECT_EQ(palette_writes_after_last_pixel, 256);
    EXPECT_TRUE(palette_in_order);
    EXPECT_TRUE(dac_is(load("a.bmp")));

    reset();
    ASSERT_EQ(showbmp("a.bmp", 0), 0);
    EXPECT_EQ(pixels, 37 * 21);
    EXPECT_EQ(palette_writes, 0);
}

TEST_F(Order, SynthesisDrawsInTheBackgroundColours) {
    save("bg.bmp", random_pic(150, 30, 1));
    save("d.bmp", random_pic(90, 30, 2));
    Bytes bg = load("bg.bmp");
    reset();
    expected_colours = &bg;
    ASSERT_EQ(algoritm("bg.bmp", "d.bmp"), 0);
    EXPECT_EQ(expected_colours, &bg) << "a pixel was drawn in other colours";
    EXPECT_EQ(palette_writes, 256);
    EXPECT_TRUE(palette_in_order);
    EXPECT_EQ(pixels, 240 * 30);
    EXPECT_EQ(reads, 240 * 30); // the file is read back from the screen
}

} // namespace
