/*
 * Lays out a line of UTF-8 text as straight centre-line segments in picture pixels, ready to be
 * stroked with a round pen. The text is decoded to code points, each is looked up in a built-in
 * glyph table, and its small command string is expanded into segments at the current pen position.
 * Horizontal positions are kept in font units and scaled by unit only when segments and the total
 * width are produced. A character without a glyph ends the layout with failure.
 */
#include "strokefont.h"

#include <cmath>
#include <map>
#include <sstream>

namespace {

// A glyph: its advance in units and its outline as commands, y up from the
// baseline:  P x y x y ... ;  a polyline
//            A cx cy rx ry from to ;  an elliptic arc, angles in degrees,
//                                     counter-clockwise when to > from
struct Glyph {
    // Distance from the glyph's origin to its right-hand centre line, without pen width or
    // spacing, which layout adds. A single upright stem such as 'i' therefore has 0.
    double advance;
    const char *path;
};

// Lookup is by code point, so Latin and Cyrillic letters of the same shape each need their own
// entry. The table is built on the first call and shared afterwards.
const std::map<char32_t, Glyph> &glyphs() {
    static const std::map<char32_t, Glyph> g = {
        {U' ', {2.4, ""}},
        {U'-', {2.6, "P 0 2.6 2.6 2.6;"}},
        {U'3', {4.7, "A 2.2 5.35 2.1 1.65 160 -90; A 2.2 1.85 2.5 1.85 90 -160;"}},
        {U'D', {5.4, "P 1.6 0 0 0 0 7 1.6 7; A 1.6 3.5 3.8 3.5 90 -90;"}},
        {U'T', {6.0, "P 0 7 6 7; P 3 7 3 0;"}},
        {U'a', {5.0, "A 2.5 2.5 2.5 2.5 0 360; P 5 5 5 0;"}},
        {U'd', {5.0, "A 2.5 2.5 2.5 2.5 0 360; P 5 7.5 5 0;"}},
        {U'e', {5.0, "P 0 2.5 5 2.5; A 2.5 2.5 2.5 2.5 0 315;"}},
        {U'f', {2.8, "P 1 0 1 6; A 2.5 6 1.5 1.5 180 70; P 0 5 2.8 5;"}},
        {U'g', {5.0, "A 2.5 2.5 2.5 2.5 0 360; P 5 5 5 -0.4; A 2.5 -0.4 2.5 2.1 0 -155;"}},
        {U'h', {4.5, "P 0 0 0 7.5; A 2.25 2.75 2.25 2.25 180 0; P 4.5 2.75 4.5 0;"}},
        {U'i', {0.0, "P 0 0 0 5; P 0 6.8 0 6.8;"}},
        {U'l', {0.0, "P 0 0 0 7.5;"}},
        {U'm',
         {7.6, "P 0 0 0 5; A 1.9 3.1 1.9 1.9 180 0; P 3.8 3.1 3.8 0; "
               "A 5.7 3.1 1.9 1.9 180 0; P 7.6 3.1 7.6 0;"}},
        {U'n', {4.5, "P 0 0 0 5; A 2.25 2.75 2.25 2.25 180 0; P 4.5 2.75 4.5 0;"}},
        {U'o', {5.0, "A 2.5 2.5 2.5 2.5 0 360;"}},
        {U'p', {5.0, "P 0 5 0 -2.5; A 2.5 2.5 2.5 2.5 0 360;"}},
        {U'r', {3.2, "P 0 0 0 5; A 2.7 2.3 2.7 2.5 180 80;"}},
        {U's', {4.2, "A 2.1 3.75 2 1.25 25 270; A 2.1 1.25 2.1 1.25 90 -155;"}},
        {U't', {3.0, "P 1.1 7 1.1 1.2; A 2.6 1.2 1.5 1.2 180 270; P 0 5 3 5;"}},
        {U'v', {4.6, "P 0 5 2.3 0 4.6 5;"}},
        {U'С', {6.2, "A 3.4 3.5 3.4 3.5 42 318;"}},
        {U'а', {5.0, "A 2.5 2.5 2.5 2.5 0 360; P 5 5 5 0;"}},
        {U'б', {5.0, "A 2.5 2.5 2.5 2.5 0 360; P 0.02 2.5 0.3 5.4 1.2 6.6 2.7 7.2 4.6 7.5;"}},
        {U'г', {3.6, "P 3.6 5 0 5 0 0;"}},
        {U'е', {5.0, "P 0 2.5 5 2.5; A 2.5 2.5 2.5 2.5 0 315;"}},
        {U'з', {4.2, "A 2 3.75 2 1.25 150 -90; A 2 1.25 2.2 1.25 90 -150;"}},
        {U'и', {4.5, "P 0 5 0 0 4.5 5 4.5 0;"}},
        {U'к', {4.3, "P 0 0 0 5; P 4.1 5 0.2 2.4 4.3 0;"}},
        {U'л', {4.5, "P 0 0.1 0.8 0.4 1.2 1.6 1.4 5 4.5 5 4.5 0;"}},
        {U'м', {5.6, "P 0 0 0.3 5 2.8 1 5.3 5 5.6 0;"}},
        {U'н', {4.5, "P 0 0 0 5; P 4.5 0 4.5 5; P 0 2.6 4.5 2.6;"}},
        {U'о', {5.0, "A 2.5 2.5 2.5 2.5 0 360;"}},
        {U'п', {4.5, "P 0 0 0 5 4.5 5 4.5 0;"}},
        {U'р', {5.0, "P 0 5 0 -2.5; A 2.5 2.5 2.5 2.5 0 360;"}},
        {U'т', {4.4, "P 0 5 4.4 5; P 2.2 5 2.2 0;"}},
        {U'у', {4.6, "P 0 5 2.3 0; P 4.6 5 2.3 0 1.7 -1.5 1.2 -2.1 0.3 -2.4;"}},
        {U'ы', {5.0, "P 0 5 0 0 1.8 0; A 1.8 1.5 1.5 1.5 -90 90; P 1.8 3 0 3; P 5 5 5 0;"}},
    };
    return g;
}

// Pairs that sit closer than their advances say, in units.
double kern(char32_t a, char32_t b) {
    // The result is added to the pen position: negative pulls the second glyph closer, positive
    // pushes it away, as for 'r' before 'i'.
    if (a == U'T' && (b == U'a' || b == U'o' || b == U'e')) return -1.2;
    if (a == U'r' && b == U'i') return 0.3;
    // Applies whatever character follows, a space included.
    if (a == U'г' || a == U'т') return -0.3;
    return 0;
}

// utf32: decodes UTF-8; invalid bytes become U+FFFD.
std::u32string utf32(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes that the lead byte announces, or -1 for a byte
        // that cannot start a character.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string is caught here too. Only one byte is
        // skipped, so decoding resumes at the very next one.
        if (n < 0 || i + size_t(n) >= s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for n = 1, 2 or 3. For D0 B0,
        // 0x10 is shifted to 0x400 and joined with 0x30, giving U+0430.
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += size_t(n) + 1;
    }
    return out;
}

// add_path: appends one glyph's commands, turned into picture pixels.
void add_path(const char *path, double ox, double baseline, double unit, Strokes *out) {
    std::istringstream in(path);
    std::string cmd;
    auto px = [&](double x) { return ox + x * unit; };
    // Glyph y grows upward but picture rows grow downward, hence the subtraction: baseline 100,
    // unit 10 and y = 7 give row 30.
    auto py = [&](double y) { return baseline - y * unit; };
    while (in >> cmd) {
        std::vector<double> v;
        std::string tok;
        while (in >> tok && tok != ";") {
            // The semicolon may be attached to the last number or stand alone; both end the
            // command.
            bool end = tok.back() == ';';
            if (end) tok.pop_back();
            if (!tok.empty()) v.push_back(std::stod(tok));
            if (end) break;
        }
        if (cmd == "P") {
            // Doubling the point makes a zero-length segment, since the loop below needs two
            // points to emit anything.
            if (v.size() == 2) v.insert(v.end(), {v[0], v[1]}); // a dot
            for (size_t i = 0; i + 3 < v.size(); i += 2)
                out->segs.push_back({px(v[i]), py(v[i + 1]), px(v[i + 2]), py(v[i + 3])});
        } else if (cmd == "A" && v.size() == 6) {
            double from = v[4] * M_PI / 180, to = v[5] * M_PI / 180;
            // Steps small enough that the polygon is smooth at the largest sizes.
            int steps = int(std::ceil(std::fabs(to - from) / (M_PI / 48)));
            // Equal angles give zero steps, which would divide by zero below. An arc from 160 to
            // -90 spans 250 degrees and gets 67 steps of at most 3.75 degrees.
            if (steps < 1) steps = 1;
            double x0 = v[0] + v[2] * std::cos(from), y0 = v[1] + v[3] * std::sin(from);
            for (int s = 1; s <= steps; ++s) {
                double a = from + (to - from) * s / steps;
                double x1 = v[0] + v[2] * std::cos(a), y1 = v[1] + v[3] * std::sin(a);
                out->segs.push_back({px(x0), py(y0), px(x1), py(y1)});
                x0 = x1;
                y0 = y1;
            }
        }
    }
}

} // namespace

bool layout(const std::string &utf8, double left, double baseline, double unit, double pen,
            Strokes *out, std::string *bad) {
    *out = Strokes{};
    // Half a pen width sticks out from each of the two facing strokes, so adding pen leaves 1.1
    // units of clear space before kerning.
    const double gap = 1.1 + pen; // between two glyphs' centre lines, in units
    std::u32string text = utf32(utf8);
    // The pen's radius reaches left of the first centre line.
    double x = pen / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        auto it = glyphs().find(text[i]);
        if (it == glyphs().end()) {
            *bad = std::to_string(unsigned(text[i]));
            // On failure *out keeps the segments of the glyphs before the bad one, and *bad holds
            // the code point in decimal.
            return false;
        }
        if (i > 0) x += kern(text[i - 1], text[i]);
        add_path(it->second.path, left + x * unit, baseline, unit, out);
        x += it->second.advance;
        // No gap follows the last glyph, so the width ends at its ink.
        if (i + 1 < text.size()) x += gap;
    }
    // Includes half a pen at both ends and does not depend on left, so a caller can measure at 0
    // and lay out again centred. "on" with pen 1 and unit 10 gives x = 0.5 + 5 + 2.1 + 4.5 = 12.1
    // and a width of 126.
    out->width = (x + pen / 2) * unit;
    return true;
}
