/*
 * Turns UTF-8 words into an 8-bit coverage map, one byte a pixel with the top row first, using
 * FreeType on a font held in memory. The text is split into lines, each is laid out once at REF_EM
 * and centred, and the ink's box grows around them all. From that box comes one scale, either the
 * size asked for or the largest that fits inside the margin. The glyphs are then loaded again at
 * that size and rasterised through a span callback into the map.
 */
#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int REF_EM = 256; // the em at which words are laid out before they are scaled

// utf8: the code points of s, lines apart; false when s is no UTF-8.
bool utf8(const std::string &s, std::vector<std::vector<char32_t>> *lines) {
    // Starts with one line, so back() is valid even for empty text. A CR is dropped, which makes
    // CR LF a single break.
    lines->assign(1, {});
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80             ? 0
                : (c & 0xE0) == 0xC0 ? 1
                : (c & 0xF0) == 0xE0 ? 2
                : (c & 0xF8) == 0xF0 ? 3
                                     : -1;
        // Refuses a stray continuation byte and a sequence cut off by the end of the string. E2 82
        // AC has n = 2 and builds 0x2, 0x82, then 0x20AC.
        if (n < 0 || i + size_t(n) >= s.size()) return false;
        char32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Smallest code point each length may carry: C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        i += size_t(n) + 1;
        if (cp == '\n')
            lines->emplace_back();
        else if (cp != '\r')
            lines->back().push_back(cp);
    }
    return true;
}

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

struct Placed {
    FT_UInt glyph;
    double x, y; // origin in em units of REF_EM, y up
};

// Coverage: the picture the rasteriser's spans are gathered into.
struct Coverage {
    int width, height;
    std::vector<uint8_t> *a;
};

void gather(int y, int count, const FT_Span *spans, void *user) {
    Coverage *c = static_cast<Coverage *>(user);
    // FreeType counts rows upwards and the map downwards: with height 10, y 0 lands in row 9.
    int row = c->height - 1 - y;
    if (row < 0 || row >= c->height) return;
    uint8_t *p = c->a->data() + size_t(row) * size_t(c->width);
    for (int i = 0; i < count; ++i) {
        int x0 = std::max(0, int(spans[i].x)),
            x1 = std::min(c->width, spans[i].x + int(spans[i].len));
        // The maximum lets overlapping glyphs keep the stronger coverage and cannot overflow a
        // byte.
        for (int x = x0; x < x1; ++x) p[x] = std::max(p[x], spans[i].coverage);
    }
}

} // namespace

int plat_text_cover(const uint8_t *font, size_t font_size, const PlatWords &text, int width,
                    int height, std::vector<uint8_t> *cover) {
    cover->clear();
    std::vector<std::vector<char32_t>> lines;
    if (!utf8(text.words, &lines)) return PLAT_TEXT_BAD_UTF8;
    bool letters = false;
    for (const auto &l : lines)
        for (char32_t c : l) letters |= c != ' ' && c != '\t' && c != 0xA0;
    if (!letters) return PLAT_TEXT_EMPTY;

    // The face is declared after the library so that it is released first; FT_Done_FreeType also
    // frees the faces still open.
    FtLibrary lib;
    FtFace face;
    if (FT_Init_FreeType(&lib.lib)) return PLAT_TEXT_NO_FONT;
    if (!font || font_size == 0 || font_size > size_t(std::numeric_limits<FT_Long>::max()) ||
        FT_New_Memory_Face(lib.lib, font, FT_Long(font_size), 0, &face.face) ||
        !FT_IS_SCALABLE(face.face))
        return PLAT_TEXT_NO_FONT;
    // Measuring and drawing share these flags, so the outlines drawn have the shape that was
    // measured.
    const FT_Int32 load = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

    // The layout at REF_EM, unhinted, so that it scales to any size.
    if (FT_Set_Char_Size(face.face, 0, REF_EM * 64, 72, 72)) return PLAT_TEXT_NO_FONT;
    double pitch = face.face->size->metrics.height / 64.0;
    std::vector<Placed> placed;
    double ix0 = 1e300, ix1 = -1e300, iy0 = 1e300, iy1 = -1e300; // the ink's box
    for (size_t li = 0; li < lines.size(); ++li) {
        size_t first = placed.size();
        double pen = 0, lx0 = 1e300, lx1 = -1e300, ly0 = 1e300, ly1 = -1e300;
        FT_UInt prev = 0;
        for (char32_t c : lines[li]) {
            FT_UInt g = FT_Get_Char_Index(face.face, c == '\t' ? ' ' : c);
            if (prev && g && FT_HAS_KERNING(face.face)) {
                FT_Vector k;
                if (!FT_Get_Kerning(face.face, prev, g, FT_KERNING_UNFITTED, &k)) pen += k.x / 64.0;
            }
            if (FT_Load_Glyph(face.face, g, load)) return PLAT_TEXT_NO_FONT;
            FT_GlyphSlot slot = face.face->glyph;
            // A glyph without points, such as a space, moves the pen but neither widens the box
            // nor gets drawn.
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
                FT_BBox b;
                FT_Outline_Get_CBox(&slot->outline, &b);
                lx0 = std::min(lx0, pen + b.xMin / 64.0);
                lx1 = std::max(lx1, pen + b.xMax / 64.0);
                double base = -double(li) * pitch;
                ly0 = std::min(ly0, base + b.yMin / 64.0);
                ly1 = std::max(ly1, base + b.yMax / 64.0);
                placed.push_back({g, pen, base});
            }
            pen += slot->linearHoriAdvance / 65536.0;
            prev = g;
        }
        if (placed.size() == first) continue; // a line of spaces only keeps its place
        // Centres on the ink, not the advances: ink from 10 to 210 shifts by 110 and spans -100 to
        // 100.
        double centre = (lx0 + lx1) / 2;
        for (size_t i = first; i < placed.size(); ++i) placed[i].x -= centre;
        ix0 = std::min(ix0, lx0 - centre);
        ix1 = std::max(ix1, lx1 - centre);
        iy0 = std::min(iy0, ly0);
        iy1 = std::max(iy1, ly1);
    }
    // An ink box without area would make the fit below divide by zero.
    if (placed.empty() || !(ix1 > ix0) || !(iy1 > iy0)) return PLAT_TEXT_EMPTY;

    double scale;
    if (text.size > 0) {
        scale = double(text.size) / REF_EM;
        if ((ix1 - ix0) * scale > width || (iy1 - iy0) * scale > height) return PLAT_TEXT_FITS_NOT;
    } else {
        int margin = text.margin;
        double room_w = width - 2.0 * margin, room_h = height - 2.0 * margin;
        if (room_w < 1 || room_h < 1) return PLAT_TEXT_FITS_NOT;
        scale = std::min(room_w / (ix1 - ix0), room_h / (iy1 - iy0));
        // Rounds down to 1/64 of a pixel of em, so the ink still fits: 1.2 gives 19660.8, cut to
        // 19660, an em of 307.1875.
        scale = std::floor(scale * REF_EM * 64) / (REF_EM * 64); // an em FreeType can take
        if (scale * REF_EM < text.size_min) return PLAT_TEXT_FITS_NOT;
    }
    FT_F26Dot6 em = FT_F26Dot6(std::lround(scale * REF_EM * 64));
    if (em < 64 || FT_Set_Char_Size(face.face, 0, em, 72, 72)) return PLAT_TEXT_FITS_NOT;
    // Taken back from the rounded em, so the positions match the glyphs FreeType delivers.
    scale = em / 64.0 / REF_EM;

    // The glyphs' coverage, the ink's box centred on the map.
    cover->assign(size_t(width) * size_t(height), 0);
    Coverage target{width, height, cover};
    double ox = width / 2.0 - (ix0 + ix1) / 2 * scale, oy = height / 2.0 - (iy0 + iy1) / 2 * scale;
    for (const Placed &p : placed) {
        if (FT_Load_Glyph(face.face, p.glyph, load)) return PLAT_TEXT_NO_FONT;
        FT_Outline *o = &face.face->glyph->outline;
        FT_Outline_Translate(o, FT_Pos(std::lround((ox + p.x * scale) * 64)),
                             FT_Pos(std::lround((oy + p.y * scale) * 64)));
        FT_Raster_Params params = {};
        // Direct mode hands spans to gather instead of filling a bitmap; the clip box is in whole
        // pixels.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = gather;
        params.user = &target;
        params.clip_box = {0, 0, width, height};
        if (FT_Outline_Render(lib.lib, o, &params)) return PLAT_TEXT_NO_FONT;
    }

    return PLAT_TEXT_OK;
}
