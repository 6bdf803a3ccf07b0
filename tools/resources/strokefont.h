// A small stroke font of our own for the title picture: each glyph is a few
// centre lines (polylines and elliptic arcs) drawn later with a round pen,
// so the picture is the same on every machine, with no font files.
#pragma once

#include <string>
#include <vector>

struct Seg {
    double x1, y1, x2, y2;
};

// A laid-out text: pen centre lines in picture pixels (y down) and its extent.
struct Strokes {
    std::vector<Seg> segs;
    double width = 0; // from the left of the first glyph's pen to the right of the last
};

// layout: the centre lines of utf8 text with its baseline at y = baseline and
// its left edge at x = left; unit is the pixel size of one font unit (the
// x-height is 5 units, capitals 7) and pen the stroke width in units. False
// with the character in *bad when the font has no glyph for it.
bool layout(const std::string &utf8, double left, double baseline, double unit, double pen,
            Strokes *out, std::string *bad);
