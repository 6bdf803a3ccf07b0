// tavrino-mkfont FONT.ttf OUT: renders the program's glyph table from
// DejaVu Sans with FreeType, 1-bit with the font's own hinting, one glyph per
// CP866 byte at text sizes 6, 8 and 9, and writes it as C++ source.
#include "platform/cp866.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A text size of the program and how it maps onto the font: pixel size and
// the baseline's distance from the top of the text cell.
struct SizeMap {
    int size, pixels, baseline;
};
constexpr SizeMap SIZES[] = {{6, 16, 15}, {8, 17, 19}, {9, 20, 22}};

struct Glyph {
    int left = 0, top = 0, w = 0, h = 0, advance = 0;
    std::vector<uint8_t> bits; // w * h, 0 or 1
};

// shown_char: the character drawn for a byte; the list-scroll captions are
// arrows, and bytes below 32 other than 0 draw their CP437-style symbols.
unsigned long shown_char(unsigned char c) {
    if (c == 0xCF) return 0x2191; // up arrow
    if (c == 0xD1) return 0x2193; // down arrow
    return cp866_unicode[c];
}

// The widest slot of a name-field (size 9) character: twelve of them and the
// caret fit the fields' wells.
constexpr int SLOT_MAX = 18;

// column_cost: how much taking out column x changes the glyph. Losing a lone
// pixel or a one-pixel gap costs most, thinning a two-pixel stem or gap some,
// a column inside a wider run almost nothing.
long column_cost(const Glyph &g, int x) {
    long c = 0;
    for (int y = 0; y < g.h; ++y) {
        const uint8_t *r = g.bits.data() + size_t(y) * size_t(g.w);
        int a = x, b = x;
        while (a > 0 && r[a - 1] == r[x]) --a;
        while (b < g.w - 1 && r[b + 1] == r[x]) ++b;
        int len = b - a + 1;
        if (len == 1)
            c += 100;
        else if (len == 2)
            c += r[x] ? 20 : 5;
        else
            c += r[x] ? 1 : 0;
    }
    return c;
}

// narrow: fits a wide size-9 glyph into SLOT_MAX by taking out its cheapest
// inner columns (the one nearest the middle among equals), so stems keep the
// weight that the hinting gave them; the left bearing shrinks to 1 first.
void narrow(Glyph &g) {
    if (g.left > 1) g.left = 1;
    while (g.left + g.w + 2 > SLOT_MAX && g.w > 2) {
        int best = 1;
        long best_cost = -1;
        for (int x = 1; x < g.w - 1; ++x) {
            long c = column_cost(g, x) * 100 + std::abs(2 * x - (g.w - 1));
            if (best_cost < 0 || c < best_cost) best_cost = c, best = x;
        }
        std::vector<uint8_t> kept;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (x != best) kept.push_back(g.bits[size_t(y) * size_t(g.w) + size_t(x)]);
        g.bits.swap(kept);
        --g.w;
    }
    g.advance = g.left + g.w + 2;
}

// render: one glyph; an empty one when FreeType refuses it.
Glyph render(FT_Face face, const SizeMap &sz, unsigned char c) {
    Glyph g;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(sz.pixels))) return g;
    FT_UInt idx = FT_Get_Char_Index(face, shown_char(c));
    if (FT_Load_Glyph(face, idx, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        return g;
    FT_GlyphSlot gs = face->glyph;
    const FT_Bitmap &bm = gs->bitmap;
    g.advance = int((gs->advance.x + 32) >> 6);
    g.left = gs->bitmap_left;
    g.top = sz.baseline - gs->bitmap_top;
    g.w = int(bm.width);
    g.h = int(bm.rows);
    g.bits.assign(size_t(g.w) * size_t(g.h), 0);
    for (int y = 0; y < g.h; ++y) {
        const unsigned char *row = bm.buffer + y * bm.pitch;
        for (int x = 0; x < g.w; ++x)
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                    : row[x] >= 128)
                g.bits[size_t(y) * size_t(g.w) + size_t(x)] = 1;
    }
    // The name field draws each character two pixels into its slot and erases
    // the caret at the slot's end: the ink must stop short of that column.
    if (sz.size == 9 && g.w > 0 && g.advance < g.left + g.w + 2) g.advance = g.left + g.w + 2;
    if (sz.size == 9 && g.advance > SLOT_MAX) narrow(g);
    return g;
}

// label: a readable name of the byte for the table's comments.
std::string label(unsigned char c) {
    unsigned long u = shown_char(c);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%02X U+%04lX", c, u);
    std::string s = buf;
    if (u > 0x20 && u != '\\') {
        std::string one;
        if (u < 0x80) {
            one += char(u);
        } else if (u < 0x800) {
            one += char(0xC0 | (u >> 6));
            one += char(0x80 | (u & 0x3F));
        } else {
            one += char(0xE0 | (u >> 12));
            one += char(0x80 | ((u >> 6) & 0x3F));
            one += char(0x80 | (u & 0x3F));
        }
        s += " " + one;
    }
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrino-mkfont FONT.ttf OUT\n");
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "tavrino-mkfont: FreeType does not start\n");
        return 1;
    }
    FT_Face face;
    if (FT_New_Face(lib, argv[1], 0, &face)) {
        std::fprintf(stderr, "tavrino-mkfont: cannot load %s\n", argv[1]);
        FT_Done_FreeType(lib);
        return 1;
    }
    if (std::string(face->family_name ? face->family_name : "") != "DejaVu Sans" ||
        std::string(face->style_name ? face->style_name : "") != "Book") {
        std::fprintf(stderr, "tavrino-mkfont: %s is not DejaVu Sans Book\n", argv[1]);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }

    std::string out;
    out += "// The program's glyph table, made by tavrino-mkfont from DejaVu Sans with\n"
           "// FreeType (1-bit, the font's own hinting). Do not edit: regenerate it.\n"
           "// Each glyph: text size, CP866 byte, left, top, width, height, advance,\n"
           "// then its rows, '#' for ink and '.' for none.\n";
    int total = 0;
    for (const SizeMap &sz : SIZES) {
        char head[96];
        std::snprintf(head, sizeof head, "\n// ---- size %d: %d px, baseline %d ----\n", sz.size,
                      sz.pixels, sz.baseline);
        out += head;
        for (int c = 0; c < 256; ++c) {
            Glyph g = render(face, sz, uint8_t(c));
            char line[128];
            std::snprintf(line, sizeof line, "{%d, 0x%02X, %d, %d, %d, %d, %d, // %s\n", sz.size, c,
                          g.left, g.top, g.w, g.h, g.advance, label(uint8_t(c)).c_str());
            out += line;
            out += " \"";
            for (int y = 0; y < g.h; ++y) {
                if (y > 0) out += "\"\n \"";
                for (int x = 0; x < g.w; ++x) out += g.bits[size_t(y * g.w + x)] ? '#' : '.';
            }
            out += "\"},\n";
            total += g.w * g.h;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    FILE *f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "tavrino-mkfont: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "tavrino-mkfont: %d glyphs, %d pixels\n", 3 * 256, total);
    return 0;
}
