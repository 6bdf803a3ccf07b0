// The user font: a glyph table compiled into the program (DejaVu Sans rendered
// 1-bit by tools/font), so no font library or font file is needed at run time.
// Only the standard library and the table: every back end builds it as it is.
#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// One glyph as the table holds it: rows of '#' (ink) and '.' (none).
struct Entry {
    int size, byte, left, top, w, h, advance;
    const char *rows;
};

// The readable table is only read while compiling: what the program carries is
// the packed form below, an eighth of its size.
constexpr Entry TABLE[] = {
#include "data/glyphs.inc"
};

constexpr int SIZES[] = {6, 8, 9}; // the table's text sizes, in its order
constexpr int NSIZES = 3;
constexpr int NGLYPHS = NSIZES * 256;
static_assert(sizeof TABLE / sizeof TABLE[0] == NGLYPHS, "one glyph per size and byte");

// bits_total: how many pixels the whole table holds.
constexpr int bits_total() {
    int n = 0;
    for (const Entry &e : TABLE) n += e.w * e.h;
    return n;
}

// table_sound: each glyph where its size and byte say, with w * h pixels.
constexpr bool table_sound() {
    for (int i = 0; i < NGLYPHS; ++i) {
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

// Placement and metrics of a glyph, without its pixels.
struct Metrics {
    int16_t left, top, w, h, advance;
};

constexpr std::array<Metrics, NGLYPHS> metrics() {
    std::array<Metrics, NGLYPHS> m{};
    for (int i = 0; i < NGLYPHS; ++i) {
        const Entry &e = TABLE[i];
        m[i] = {int16_t(e.left), int16_t(e.top), int16_t(e.w), int16_t(e.h), int16_t(e.advance)};
    }
    return m;
}

// packed: every glyph's pixels in table order, eight to a byte, first pixel
// in the lowest bit.
constexpr std::array<uint8_t, (BITS + 7) / 8 + 1> packed() {
    std::array<uint8_t, (BITS + 7) / 8 + 1> p{};
    int at = 0;
    for (const Entry &e : TABLE)
        for (int k = 0; k < e.w * e.h; ++k, ++at)
            if (e.rows[k] == '#') p[at >> 3] = uint8_t(p[at >> 3] | 1 << (at & 7));
    return p;
}

constexpr std::array<Metrics, NGLYPHS> METRICS = metrics();
constexpr std::array<uint8_t, (BITS + 7) / 8 + 1> PACKED = packed();

uint8_t bits[BITS > 0 ? BITS : 1]; // every glyph's pixels, one byte each, as drawing wants them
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
    for (int k = 0; k < BITS; ++k) bits[k] = (PACKED[std::size_t(k) >> 3] >> (k & 7)) & 1;
    int at = 0;
    for (int i = 0; i < NGLYPHS; ++i) {
        const Metrics &m = METRICS[std::size_t(i)];
        glyphs[i / 256][i % 256] = PlatGlyph{m.left, m.top, m.w, m.h, m.advance, bits + at};
        at += m.w * m.h;
    }
    opened = true;
    return 0;
}

const PlatGlyph *plat_font_glyph(int size, unsigned char c) {
    if (!opened) plat_font_open();
    return &glyphs[size_index(size)][c];
}
