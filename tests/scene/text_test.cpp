// Words as depth: what stands above the base plane against the same words
// rendered by FreeType here, glyph by glyph with the font's hinting; the
// bevel's quarter-circle shoulder; the refusals.
#include "convert/words.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::vector<uint8_t> font_bytes() {
    std::ifstream f(SCENE_TEST_FONT, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The decoded code points of a UTF-8 line, for the test's own layout.
std::u32string decode(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) cp = cp << 6 | (s[i + size_t(k)] & 0x3F);
        out += cp;
        i += size_t(n) + 1;
    }
    return out;
}

struct Mask {
    int w, h;
    std::vector<uint8_t> on;
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    void set(int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        on[size_t(y) * size_t(w) + size_t(x)] = 1;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * size_t(w) + size_t(x)];
    }
};

// freetype_mask: the lines rendered by FreeType at size px, hinted, pen
// advancing by each glyph's advance and the pair's kerning, lines a line height apart, each line
// centred; the grey coverage thresholded at half.
Mask freetype_mask(const std::string &words, int px, int w, int h) {
    FT_Library lib;
    FT_Face face;
    std::vector<uint8_t> font = font_bytes();
    EXPECT_FALSE(FT_Init_FreeType(&lib));
    EXPECT_FALSE(FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face));
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    h *= 2; // room for every line's full height, whatever the words' ink
    Mask m{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
    std::vector<std::string> lines(1);
    for (char c : words) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    int line_height = int(face->size->metrics.height >> 6);
    for (size_t li = 0; li < lines.size(); ++li) {
        Mask line{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
        int pen = 0, base = int(face->size->metrics.ascender >> 6) + int(li) * line_height;
        FT_UInt prev = 0;
        for (char32_t c : decode(lines[li])) {
            FT_UInt index = FT_Get_Char_Index(face, c);
            FT_Vector kern = {0, 0};
            if (prev) FT_Get_Kerning(face, prev, index, FT_KERNING_DEFAULT, &kern);
            pen += int(kern.x >> 6);
            prev = index;
            FT_Load_Glyph(face, index, FT_LOAD_RENDER);
            FT_GlyphSlot g = face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    if (g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col] >= 128)
                        line.set(pen + g->bitmap_left + int(col), base - g->bitmap_top + int(r));
            pen += int(g->advance.x >> 6);
        }
        int shift = w / 2 - (line.x0 + line.x1 + 1) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (line.at(x, y)) m.set(x + shift, y);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return m;
}

// iou: of the two masks, b moved so that the boxes' centres meet, and then
// by the best shift of up to 2 pixels each way.
double iou(const Mask &a, const Mask &b) {
    int dx0 = (a.x0 + a.x1 - b.x0 - b.x1) / 2, dy0 = (a.y0 + a.y1 - b.y0 - b.y1) / 2;
    double best = 0;
    for (int dy = dy0 - 2; dy <= dy0 + 2; ++dy)
        for (int dx = dx0 - 2; dx <= dx0 + 2; ++dx) {
            size_t both = 0, either = 0;
            for (int y = 0; y < a.h; ++y)
                for (int x = 0; x < a.w; ++x) {
                    bool p = a.at(x, y), q = b.at(x - dx, y - dy);
                    both += p && q;
                    either += p || q;
                }
            best = std::max(best, double(both) / double(either));
        }
    return best;
}

Mask raised(const SceneMap &map) {
    Mask m{map.width, map.height, std::vector<uint8_t>(map.z.size())};
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            if (map.z[size_t(y) * size_t(map.width) + size_t(x)] > 0) m.set(x, y);
    return m;
}

int make(const std::string &words, int w, int h, SceneMap *map, int size = 0, int bevel = -1) {
    std::vector<uint8_t> font = font_bytes();
    SceneText t;
    t.words = words;
    t.size = size;
    t.bevel = bevel;
    return words_depth(font.data(), font.size(), t, w, h, map);
}

} // namespace

TEST(SceneText, LettersCoverFreeTypesGlyphs) {
    struct Case {
        const char *words;
        int size, w, h;
    } cases[] = {
        {"Tavrino", 100, 700, 240},
        {"Стереограмма", 80, 900, 200},
        {"Ёж и WAVE\nщука", 90, 640, 360},
        {"fiery 3D, №5", 72, 560, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        SceneMap map;
        ASSERT_EQ(make(c.words, c.w, c.h, &map, c.size), SCENE_OK);
        ASSERT_EQ(map.width, c.w);
        ASSERT_EQ(map.z.size(), size_t(c.w) * size_t(c.h));
        double v = iou(raised(map), freetype_mask(c.words, c.size, c.w, c.h));
        std::printf("%s: IoU %.4f\n", c.words, v);
        if (std::getenv("SCENE_TEST_DUMP")) {
            Mask a = raised(map), b = freetype_mask(c.words, c.size, c.w, c.h);
            std::string name = std::string(std::getenv("SCENE_TEST_DUMP")) + "/" +
                               std::to_string(&c - cases) + ".pgm";
            FILE *f = std::fopen(name.c_str(), "wb");
            std::fprintf(f, "P5 %d %d 255\n", c.w, c.h);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) std::fputc(a.at(x, y) * 160 + b.at(x, y) * 95, f);
            std::fclose(f);
        }
        EXPECT_GE(v, 0.9);
        EXPECT_EQ(*std::max_element(map.z.begin(), map.z.end()), 65535);
    }
}

TEST(SceneText, FillsTheMapLessTheMargin) {
    for (const char *words : {"Wide words", "Tall\nand\nnarrow", "Ж"}) {
        SCOPED_TRACE(words);
        SceneMap map;
        ASSERT_EQ(make(words, 480, 320, &map), SCENE_OK);
        Mask m = raised(map);
        int margin = 320 / 16;
        // Inside the margin, against it on one side at least, and centred.
        EXPECT_GE(m.x0, margin - 1);
        EXPECT_GE(m.y0, margin - 1);
        EXPECT_LE(m.x1, 480 - margin);
        EXPECT_LE(m.y1, 320 - margin);
        EXPECT_TRUE(m.x0 <= margin + 2 || m.y0 <= margin + 2);
        EXPECT_NEAR((m.x0 + m.x1) / 2.0, 239.5, 2);
        EXPECT_NEAR((m.y0 + m.y1) / 2.0, 159.5, 2);
    }
}

TEST(SceneText, ShouldersAreQuarterCircles) {
    // Across the stem of a big I: the height at distance d from the edge is
    // sqrt(1 - (1 - d / bevel)^2) up to the bevel, then level.
    const int bevel = 24;
    SceneMap map;
    ASSERT_EQ(make("I", 600, 600, &map, 500, bevel), SCENE_OK);
    int y = 300, left = -1;
    for (int x = 0; x < 600 && left < 0; ++x)
        if (map.z[size_t(y) * 600 + size_t(x)]) left = x;
    ASSERT_GE(left, 0);
    for (int k = 0; k <= bevel + 10; ++k) {
        double d = std::min(1.0, (k + 0.5) / bevel);
        double want = std::sqrt(1 - (1 - d) * (1 - d));
        EXPECT_NEAR(map.z[size_t(y) * 600 + size_t(left + k)] / 65535.0, want, 0.02) << k;
    }
    // With no bevel the letters stand as flat plateaus.
    ASSERT_EQ(make("I", 600, 600, &map, 500, 0), SCENE_OK);
    for (uint16_t z : map.z) EXPECT_TRUE(z == 0 || z == 65535);
}

TEST(SceneText, BevelOfAnyShape) {
    // A bar 41 pixels tall: its half-width 20.5 less the half pixel to the
    // edge, so the default bevel is 0.6 * 20 = 12; across it, a quarter
    // circle up from each edge to a level crest. An empty mask is refused.
    const int w = 100, h = 60;
    std::vector<uint8_t> cover(size_t(w) * h, 0);
    for (int y = 10; y < 51; ++y)
        for (int x = 5; x < 95; ++x) cover[size_t(y) * w + size_t(x)] = 255;
    SceneMap map;
    ASSERT_TRUE(scene_bevel(cover.data(), w, h, -1, &map));
    for (int y = 0; y < h; ++y) {
        double d = y < 10 || y >= 51 ? -1 : std::min(y - 10, 50 - y) + 0.5;
        double t = std::min(1.0, d / 12), want = d < 0 ? 0 : std::sqrt(1 - (1 - t) * (1 - t));
        EXPECT_NEAR(map.z[size_t(y) * w + 50] / 65535.0, want, 0.01) << y;
    }
    std::vector<uint8_t> none(size_t(w) * h, 127);
    EXPECT_FALSE(scene_bevel(none.data(), w, h, 4, &map));
    EXPECT_TRUE(map.z.empty());
}

TEST(SceneText, Refusals) {
    std::vector<uint8_t> font = font_bytes();
    std::vector<uint8_t> junk(1000, 7);
    std::string long_words(300, 'W');
    struct Case {
        const char *name;
        const std::vector<uint8_t> *font;
        std::string words;
        int size, w, h, want;
    } cases[] = {
        {"no font", &junk, "Hello", 0, 200, 100, SCENE_NO_FONT},
        {"empty font", nullptr, "Hello", 0, 200, 100, SCENE_NO_FONT},
        {"empty text", &font, "", 0, 200, 100, SCENE_EMPTY_TEXT},
        {"spaces and line ends", &font, "  \n \n", 0, 200, 100, SCENE_EMPTY_TEXT},
        {"not UTF-8", &font, "caf\xe9", 0, 200, 100, SCENE_BAD_TEXT},
        {"a cut sequence", &font, "\xd0", 0, 200, 100, SCENE_BAD_TEXT},
        {"an overlong sequence", &font, "\xc0\xaf", 0, 200, 100, SCENE_BAD_TEXT},
        {"too long to fill legibly", &font, long_words, 0, 200, 100, SCENE_TEXT_FITS_NOT},
        {"too big at its size", &font, "Hello", 200, 200, 100, SCENE_TEXT_FITS_NOT},
        {"no map", &font, "Hello", 0, 0, 100, SCENE_BAD_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneText t;
        t.words = c.words;
        t.size = c.size;
        SceneMap map;
        const uint8_t *f = c.font ? c.font->data() : nullptr;
        size_t n = c.font ? c.font->size() : 0;
        EXPECT_EQ(words_depth(f, n, t, c.w, c.h, &map), c.want);
        EXPECT_TRUE(map.z.empty());
    }
}
