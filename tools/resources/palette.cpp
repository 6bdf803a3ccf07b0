/*
 * Turns the readable palette source into 256 colours and a list of named ramps, and writes
 * finished bytes to disk. Lone colours and interpolated ramp entries both go through set_entry, so
 * a ramp cannot overlap another ramp or a lone colour. Parsing stops at the first bad line and
 * leaves the palette partly filled.
 */
#include "palette.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The range test comes first because i then indexes both arrays. The used flag is needed since an
// explicit 0 0 0 looks the same as an entry never given.
bool set_entry(Palette *pal, int i, int r, int g, int b, int line, std::string *err) {
    if (i < 0 || i > 255 || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
        *err = "line " + std::to_string(line) + ": value out of range";
        return false;
    }
    if (pal->used[size_t(i)]) {
        *err = "line " + std::to_string(line) + ": colour " + std::to_string(i) + " given twice";
        return false;
    }
    pal->used[size_t(i)] = true;
    pal->rgb[size_t(i)] = {uint8_t(r), uint8_t(g), uint8_t(b)};
    return true;
}

} // namespace

// Source lines:
//   INDEX R G B  [what it is for]          one colour
//   ramp FIRST LAST NAME R G B R G B ...   a gradient through two or more stops,
//                                          spaced evenly from FIRST to LAST
// '#' starts a comment; the text after a colour's three values is a comment too.
bool read_palette(const std::string &path, Palette *pal, std::string *err) {
    std::ifstream in(path);
    if (!in) {
        *err = "cannot open " + path;
        return false;
    }
    *pal = Palette{};
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream ws(text);
        std::string first;
        if (!(ws >> first)) continue;
        if (first == "ramp") {
            Ramp r;
            std::vector<int> v;
            int n;
            if (!(ws >> r.first >> r.last >> r.name)) {
                *err = "line " + std::to_string(line) + ": ramp needs FIRST LAST NAME";
                return false;
            }
            while (ws >> n) v.push_back(n);
            // Equal FIRST and LAST are refused as well, since the interpolation divides by their
            // difference.
            if (v.size() < 6 || v.size() % 3 != 0 || r.last <= r.first) {
                *err = "line " + std::to_string(line) + ": ramp needs two or more R G B stops";
                return false;
            }
            size_t stops = v.size() / 3;
            for (int i = r.first; i <= r.last; ++i) {
                // Position of entry i along the stops, 0 to stops - 1.
                double t = double(i - r.first) * double(stops - 1) / double(r.last - r.first);
                size_t s = size_t(t);
                // The last entry falls on the last stop, which has no successor, so it takes the
                // final pair with f = 1. For FIRST 10, LAST 20 and three stops, i = 20 gives t =
                // 2, s = 1, f = 1.
                if (s >= stops - 1) s = stops - 2;
                double f = t - double(s);
                int c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = int(double(v[3 * s + size_t(k)]) * (1 - f) +
                               double(v[3 * (s + 1) + size_t(k)]) * f + 0.5);
                if (!set_entry(pal, i, c[0], c[1], c[2], line, err)) return false;
            }
            // Must come before the push_back, or the ramp would find itself.
            if (find_ramp(*pal, r.name)) {
                *err = "line " + std::to_string(line) + ": ramp " + r.name + " given twice";
                return false;
            }
            pal->ramps.push_back(r);
            continue;
        }
        int i, r, g, b;
        // ws has already consumed the index as a word, so the line is read again from its start.
        std::istringstream all(text);
        if (!(all >> i >> r >> g >> b)) {
            *err = "line " + std::to_string(line) + ": expected INDEX R G B";
            return false;
        }
        if (!set_entry(pal, i, r, g, b, line, err)) return false;
    }
    return true;
}

// The result points into pal.ramps and is valid only until that vector grows or is destroyed.
const Ramp *find_ramp(const Palette &pal, const std::string &name) {
    for (const Ramp &r : pal.ramps)
        if (r.name == name) return &r;
    return nullptr;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string *err) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *err = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes left of && so that it happens even after a short write; it also flushes
    // buffered bytes, so a full disk may show only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *err = "cannot write " + path;
    return ok;
}
