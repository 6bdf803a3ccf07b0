// image_dump FILE: what image_read makes of FILE, for tests that compare it
// with another decoder. Standard output: a line "OK w h channels bits
// indexed ncolours kind", then the samples (16-bit ones little-endian), the
// depth (image_depth, 16-bit little-endian), and for a palette picture its
// indices and 256 colours; or a line "REFUSED code w h".
#include "stereo/image.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    Image im;
    int r = image_read(argv[1], &im);
    if (r != IMAGE_OK) {
        std::printf("REFUSED %d %d %d\n", r, im.w, im.h);
        return 0;
    }
    std::printf("OK %d %d %d %d %d %d %s\n", im.w, im.h, im.channels, im.bits, im.indexed ? 1 : 0,
                im.ncolours, im.kind);
    std::fwrite(im.px.data(), 1, im.px.size(), stdout);
    std::vector<uint16_t> d = image_depth(im);
    std::fwrite(d.data(), 2, d.size(), stdout);
    if (im.indexed) {
        std::fwrite(im.index.data(), 1, im.index.size(), stdout);
        std::fwrite(im.pal, 1, sizeof im.pal, stdout);
    }
    return 0;
}
