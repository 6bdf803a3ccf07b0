// The user font: a glyph table compiled into the program (DejaVu Sans rendered
// 1-bit by tools/font), so no font library or font file is needed at run time.
// Only the standard library and the table: every back end builds it as it is.
#include "platform/platform.h"

#include <cstdint>

namespace {

// One glyph as the table holds it: rows of '#' (ink) and '.' (none).
struct Entry {
    int size, byte, left, top, w, h, advance;
    const char *rows;
};

constexpr Entry TABLE[] = {
#include "data/glyphs.inc"
};

constexpr int SIZES[] = {6, 8, 9}; // the table's text sizes, in its order
constexpr int NSIZES = 3;
static_assert(sizeof TABLE / sizeof TABLE[0] == NSIZES * 256, "one glyph per size and byte");

// bits_total: how many pixels the whole table holds.
constexpr int bits_total() {
    int n = 0;
    for (const Entry &e : TABLE) n += e.w * e.h;
    return n;
}

// table_sound: each glyph where its size and byte say, with w * h pixels.
constexpr bool table_sound() {
    for (int i = 0; i < NSIZES * 256; ++i) {
        const Entry &e = TABLE[i];
        if (e.size != SIZES[i / 256] || e.byte != i % 256 || e.w < 0 || e.h < 0) return false;
        int n = 0;
        while (e.rows[n] == '#' || e.rows[n] == '.') ++n;
        if (e.rows[n] != 0 || n != e.w * e.h) return false;
    }
    return true;
}
static_assert(table_sound(), "the glyph table is damaged");

constexpr int BITS = bits_total();
uint8_t bits[BITS > 0 ? BITS : 1]; // every glyph's pixels, one byte each
PlatGlyph glyphs[NSIZES][256];     // filled by plat_font_open
bool opened = false;

int size_index(int size) {
    int best = 0;
    for (int i = 1; i < NSIZES; ++i) {
        int d = size - SIZES[i], e = size - SIZES[best];
        if ((d < 0 ? -d : d) < (e < 0 ? -e : e)) best = i;
    }
    return best;
}

} // namespace

int plat_font_open() {
    if (opened) return 0;
    int at = 0;
    for (int i = 0; i < NSIZES * 256; ++i) {
        const Entry &e = TABLE[i];
        int n = e.w * e.h;
        for (int k = 0; k < n; ++k) bits[at + k] = e.rows[k] == '#';
        glyphs[i / 256][i % 256] = PlatGlyph{e.left, e.top, e.w, e.h, e.advance, bits + at};
        at += n;
    }
    opened = true;
    return 0;
}

const PlatGlyph *plat_font_glyph(int size, unsigned char c) {
    if (!opened) plat_font_open();
    return &glyphs[size_index(size)][c];
}
