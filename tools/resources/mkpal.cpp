// mkpal: makes the palette file "start.pal" from the readable palette source.
// Usage: tavrino-mkpal palette.txt start.pal
// Output: 256 colours of 3 bytes, blue, green, red, 8 bits each; entries the
// source leaves out are black.
#include "palette.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s palette.txt start.pal\n", argv[0]);
        return 2;
    }
    Palette pal;
    std::string err;
    if (!read_palette(argv[1], &pal, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    for (const auto &c : pal.rgb) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
    }
    if (!write_file(argv[2], out, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    return 0;
}
