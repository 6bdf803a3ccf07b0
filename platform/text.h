// Words drawn from a font's outlines, for the batch tool's depth from words:
// FreeType lays them out and rasterises them here, at the machine, so that
// the scene code above it stays values in, values out. Only the tools that
// make depth from words link it (tavrino_text); the window program draws its
// text from the glyph table and needs no font library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// PlatWords: what to draw and how large.
struct PlatWords {
    std::string words; // UTF-8; '\n' starts a new line, each line centred
    int size = 0;      // em size in pixels; 0 fills the picture less the margin
    int margin = 0;    // free pixels on each side when filling
    int size_min = 8;  // smallest em that filling may take
};

// What plat_text_cover found.
enum PlatTextResult {
    PLAT_TEXT_OK = 0,
    PLAT_TEXT_NO_FONT,   // the bytes are no scalable font FreeType reads
    PLAT_TEXT_EMPTY,     // no letter to draw
    PLAT_TEXT_BAD_UTF8,  // the words are not UTF-8
    PLAT_TEXT_FITS_NOT,  // no legible size fits, or the size given does not
};

// plat_text_cover: the words in the font whose file's bytes are given, laid
// out unhinted and centred on a width x height picture: *cover one byte a
// pixel, rows top first, 0 outside to 255 inside.
int plat_text_cover(const uint8_t *font, size_t font_size, const PlatWords &text, int width,
                    int height, std::vector<uint8_t> *cover);
