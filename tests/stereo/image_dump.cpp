// image_dump FILE: what image_read makes of FILE, for tests that compare it
// with another decoder. Standard output: a line "OK w h channels bits
// indexed ncolours kind", then the samples (16-bit ones little-endian), the
// depth (image_depth, 16-bit little-endian), and for a palette picture its
// indices and 256 colours; or a line "REFUSED code w h".
//
// image_dump --write OUT FILE: FILE's colours written as OUT, a true-colour
// PNG or BMP file by its ending; --write8 the same reduced to 256 colours;
// --remap OUT FILE PALETTED: FILE mapped to PALETTED's colours. Prints the
// writer's result.
#include "pictures/image.h"

#include <cstdio>
#include <cstring>
#include <string>

static bool png(const std::string &name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

int main(int argc, char **argv) {
    if (argc == 2) {
        Image im;
        int r = image_read(argv[1], &im);
        if (r != PICTURE_OK) {
            std::printf("REFUSED %d %d %d\n", r, im.w, im.h);
            return 0;
        }
        std::printf("OK %d %d %d %d %d %d %s\n", im.w, im.h, im.channels, im.bits,
                    im.indexed ? 1 : 0, im.ncolours, im.kind);
        std::fwrite(im.px.data(), 1, im.px.size(), stdout);
        std::vector<uint16_t> d = image_depth(im);
        std::fwrite(d.data(), 2, d.size(), stdout);
        if (im.indexed) {
            std::fwrite(im.index.data(), 1, im.index.size(), stdout);
            std::fwrite(im.pal, 1, sizeof im.pal, stdout);
        }
        return 0;
    }
    if (argc < 4) return 2;
    std::string mode = argv[1], out = argv[2];
    Image im;
    if (image_read(argv[3], &im) != PICTURE_OK) return 3;
    std::vector<uint8_t> rgb = image_rgb(im), index;
    int r;
    if (mode == "--write") {
        r = png(out) ? image_write_png(out.c_str(), im.w, im.h, rgb.data())
                     : image_write_bmp24(out.c_str(), im.w, im.h, rgb.data());
    } else {
        uint8_t pal[256][3];
        int n = 0;
        if (mode == "--write8") {
            if (image_quantize(rgb.data(), im.w, im.h, &index, pal, &n) != PICTURE_OK) return 4;
        } else if (mode == "--remap" && argc == 5) {
            Image p;
            if (image_read(argv[4], &p) != PICTURE_OK || !p.indexed) return 3;
            n = p.ncolours;
            std::memcpy(pal, p.pal, sizeof pal);
            if (image_remap(rgb.data(), im.w, im.h, pal, n, &index) != PICTURE_OK) return 4;
        } else {
            return 2;
        }
        r = png(out) ? image_write_png8(out.c_str(), im.w, im.h, index.data(), pal, n)
                     : image_write_bmp8(out.c_str(), im.w, im.h, index.data(), pal, n);
    }
    std::printf("%d\n", r);
    return r == PICTURE_OK ? 0 : 1;
}
