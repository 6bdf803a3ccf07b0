// The user font: DejaVu Sans found through fontconfig, rendered 1-bit by
// FreeType with the font's own hinting, one glyph per CP866 byte and size.
#include "platform/cp866.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *FAMILY = "DejaVu Sans";

// A text size of the program and how it maps onto the font: pixel size and
// the baseline's distance from the top of the text cell.
struct SizeMap {
    int size, pixels, baseline;
};
constexpr SizeMap SIZES[] = {{6, 16, 15}, {8, 17, 19}, {9, 20, 22}};
constexpr int NSIZES = 3;

struct Slot {
    bool ready = false;
    PlatGlyph g{};
    std::vector<uint8_t> bits;
};

struct FtLibrary {
    FT_Library lib = nullptr;
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};
struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face) FT_Done_Face(face);
    }
};

// Declared in this order so the face goes before its library.
FtLibrary library;
FtFace face;
Slot slots[NSIZES][256];
uint8_t empty_bits[1];

int size_index(int size) {
    int best = 0;
    for (int i = 1; i < NSIZES; ++i) {
        int d = size - SIZES[i].size, e = size - SIZES[best].size;
        if ((d < 0 ? -d : d) < (e < 0 ? -e : e)) best = i;
    }
    return best;
}

// find_font: the file of the family through fontconfig; empty when the
// match is some other family (fontconfig always answers with something).
std::string find_font() {
    if (!FcInit()) return {};
    std::string file;
    FcPattern *pat = FcNameParse(reinterpret_cast<const FcChar8 *>(FAMILY));
    if (!pat) return {};
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern *m = FcFontMatch(nullptr, pat, &res);
    if (m) {
        FcChar8 *fam = nullptr, *f = nullptr;
        if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch &&
            FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch &&
            std::strcmp(reinterpret_cast<char *>(fam), FAMILY) == 0)
            file = reinterpret_cast<char *>(f);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    FcFini(); // only the file name is kept; give fontconfig's caches back
    return file;
}

// shown_char: the character drawn for a byte; the list-scroll captions are
// arrows, and bytes below 32 other than 0 draw their CP437-style symbols.
unsigned long shown_char(unsigned char c) {
    if (c == 0xCF) return 0x2191; // up arrow
    if (c == 0xD1) return 0x2193; // down arrow
    return cp866_unicode[c];
}

void render(Slot &s, int si, unsigned char c) {
    s.ready = true;
    s.g = PlatGlyph{0, 0, 0, 0, 0, empty_bits};
    if (FT_Set_Pixel_Sizes(face.face, 0, FT_UInt(SIZES[si].pixels))) return;
    FT_UInt idx = FT_Get_Char_Index(face.face, shown_char(c));
    if (FT_Load_Glyph(face.face, idx, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        return;
    FT_GlyphSlot gs = face.face->glyph;
    const FT_Bitmap &bm = gs->bitmap;
    s.g.advance = int((gs->advance.x + 32) >> 6);
    s.g.left = gs->bitmap_left;
    s.g.top = SIZES[si].baseline - gs->bitmap_top;
    s.g.w = int(bm.width);
    s.g.h = int(bm.rows);
    s.bits.assign(size_t(s.g.w) * size_t(s.g.h), 0);
    for (int y = 0; y < s.g.h; ++y) {
        const unsigned char *row = bm.buffer + y * bm.pitch;
        for (int x = 0; x < s.g.w; ++x)
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                    : row[x] >= 128)
                s.bits[size_t(y) * size_t(s.g.w) + size_t(x)] = 1;
    }
    s.g.bits = s.bits.empty() ? empty_bits : s.bits.data();
    // The name field draws each character two pixels into its slot and erases
    // the caret at the slot's end: the ink must stop short of that column.
    if (SIZES[si].size == 9 && s.g.w > 0 && s.g.advance < s.g.left + s.g.w + 2)
        s.g.advance = s.g.left + s.g.w + 2;
}

} // namespace

int plat_font_open() {
    if (face.face) return 0;
    std::string file = find_font();
    if (file.empty()) {
        std::fprintf(stdout, "Cannot find the font \"%s\" (install fonts-dejavu-core).\n", FAMILY);
        std::fflush(stdout);
        return 1;
    }
    if (!library.lib && FT_Init_FreeType(&library.lib)) library.lib = nullptr;
    if (!library.lib || FT_New_Face(library.lib, file.c_str(), 0, &face.face)) {
        face.face = nullptr;
        std::fprintf(stdout, "Cannot load the font file \"%s\".\n", file.c_str());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

const PlatGlyph *plat_font_glyph(int size, unsigned char c) {
    int si = size_index(size);
    Slot &s = slots[si][c];
    if (!s.ready) {
        if (!face.face) {
            static PlatGlyph none{0, 0, 0, 0, 0, empty_bits};
            return &none;
        }
        render(s, si, c);
    }
    return &s.g;
}
