// The readable palette source (data/palette.txt) shared by the palette and
// title picture generators: single colours and named gradients ("ramps").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One named run of palette entries, darkest (or first stop) at `first`.
struct Ramp {
    std::string name;
    int first = 0, last = 0;
    int size() const { return last - first + 1; }
};

struct Palette {
    std::array<std::array<uint8_t, 3>, 256> rgb{}; // red, green, blue, 0 to 255
    std::array<bool, 256> used{};                  // entry given by the source
    std::vector<Ramp> ramps;
};

// read_palette: parses the palette source; false with a message in *err on a
// syntax error, an index outside 0..255 or an entry given twice.
bool read_palette(const std::string &path, Palette *pal, std::string *err);

// find_ramp: the ramp called name, or null.
const Ramp *find_ramp(const Palette &pal, const std::string &name);

// write_file: writes bytes to path; false with a message on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string *err);
