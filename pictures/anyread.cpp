#include "pictures/anyread.h"

#include "pictures/image.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// fill: k as bmp_read leaves it (rows decoded), from w x h indices (top row first) and
// colours; nothing of a BMP header to copy.
Refusal fill(Picture *k, int w, int h, const uint8_t *index, const uint8_t pal[][3], int ncolours) {
    k->gor = w, k->vert = h, k->todiv = bmp_todiv(w);
    std::memset(k->pal, 0, sizeof k->pal);
    std::memset(k->reserved, 0, sizeof k->reserved);
    std::memset(k->resolution, 0, sizeof k->resolution);
    std::memset(k->important, 0, sizeof k->important);
    for (int i = 0; i < ncolours && i < 256; ++i)
        k->pal[i][0] = pal[i][2], k->pal[i][1] = pal[i][1], k->pal[i][2] = pal[i][0];
    size_t stride = size_t(w) + size_t(k->todiv);
    k->own.reset(static_cast<uint8_t *>(std::calloc(stride * size_t(h) + 1, 1)));
    if (!k->own) return PICTURE_MEMORY;
    for (int y = 0; y < h; ++y)
        std::memcpy(k->own.get() + size_t(h - 1 - y) * stride, index + size_t(y) * size_t(w),
                    size_t(w));
    k->rows = k->own.get();
    return PICTURE_OK;
}

// The classic synthesis's rules of size (synth.cpp), as one picture's
// header can break them.
constexpr int BG_MIN = 128, BG_MAX = 256, WIDTH_MAX = 1024;

bool bg_fits(int w) {
    return w >= BG_MIN && w <= BG_MAX;
}

PictureRead read_any(const char *name, Picture *k, const Picture *bg) {
    k->file.reset(), k->own.reset();
    k->bytes_held = 0, k->rows = nullptr;
    if (bmp_palette_kind(name)) return {bmp_open(name, k)};
    bool background = !bg;
    SizeRule fits = [bg](int w, int h) {
        if (!bg) return bg_fits(w);
        return bg_fits(bg->gor) && w <= WIDTH_MAX - bg->gor && h <= bg->vert;
    };
    Image im;
    Refusal r = image_read(name, &im, fits);
    if (r == PICTURE_RULE) { // the sizes alone: the synthesis refuses them
        k->gor = im.w, k->vert = im.h;
        PictureRead sizes;
        sizes.grey = !background;
        return sizes;
    }
    if (r == PICTURE_TOO_BIG) return {r, im.w, im.h};
    if (r != PICTURE_OK) return {r};
    static uint8_t ramp[256][3];
    for (int i = 0; i < 256; ++i) ramp[i][0] = ramp[i][1] = ramp[i][2] = uint8_t(i);
    if (!background) { // a depth: the grey value, or a colour's luminance
        std::vector<uint8_t> d = image_depth8(im);
        PictureRead grey{fill(k, im.w, im.h, d.data(), ramp, 256)};
        ImageLook look = image_look(im);
        grey.grey = true, grey.colour = look.colour, grey.shaped = look.shaped;
        return grey;
    }
    if (im.indexed) return {fill(k, im.w, im.h, im.index.data(), im.pal, im.ncolours)};
    if (im.channels <= 2) { // grey: its value is its index over a grey ramp
        std::vector<uint8_t> g = image_depth8(im);
        return {fill(k, im.w, im.h, g.data(), ramp, 256)};
    }
    std::vector<uint8_t> rgb = image_rgb(im), index;
    uint8_t pal[256][3];
    int n = 0;
    im.px.clear();
    if ((r = image_quantize(rgb.data(), im.w, im.h, &index, pal, &n)) != PICTURE_OK) return {r};
    return {fill(k, im.w, im.h, index.data(), pal, n)};
}

} // namespace

PictureRead picture_read_any(const char *name, Picture *k, const Picture *background) {
    PictureRead r = read_any(name, k, background);
    if (r.why != PICTURE_OK) k->file.reset(), k->own.reset(), k->rows = nullptr;
    return r;
}
