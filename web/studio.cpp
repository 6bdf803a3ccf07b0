// The Studio's renderer: the fine renderer (fine/fine.cpp) compiled for the
// page, with the few steps of tavrino-convert --fine that lie between the
// decoded pictures and the renderer: the depth as tavrino-convert takes it
// from a picture, the random dots, and rows into one picture buffer. Each of
// the page's workers holds one instance and renders the rows it is given.
#include "fine/fine.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// One job, as the page last set it.
std::vector<uint16_t> depth;  // the depth map, 0 far to FINE_NEAR near
int depth_w = 0, depth_h = 0; // its size
std::vector<uint8_t> texture; // the texture, RGB
int tex_w = 0, tex_h = 0;     // its size
FineOptions options;
FineLayout layout;
std::vector<uint8_t> picture; // the output, RGB, layout.width x layout.height
FineScratch scratch;

} // namespace

extern "C" {

// studio_buffer: n bytes for the page to fill; freed by the call it goes to.
EMSCRIPTEN_KEEPALIVE uint8_t *studio_buffer(int n) {
    return static_cast<uint8_t *>(std::malloc(size_t(n > 0 ? n : 1)));
}

// studio_depth: the depth map from w x h RGBA pixels as the browser decoded
// them: the luminance (Rec. 601, the batch tool's integer weights) of each
// pixel, which for a grey pixel is its grey; alpha is ignored. Frees rgba.
EMSCRIPTEN_KEEPALIVE void studio_depth(uint8_t *rgba, int w, int h) {
    depth.assign(size_t(w) * size_t(h), 0);
    depth_w = w, depth_h = h;
    for (size_t i = 0; i < depth.size(); ++i) {
        const uint8_t *p = rgba + 4 * i;
        depth[i] = uint16_t(
            (p[0] * 257u * 19595u + p[1] * 257u * 38470u + p[2] * 257u * 7471u + 32768u) >> 16);
    }
    std::free(rgba);
}

// studio_texture: the texture from w x h RGBA pixels, alpha dropped. Frees rgba.
EMSCRIPTEN_KEEPALIVE void studio_texture(uint8_t *rgba, int w, int h) {
    texture.resize(size_t(w) * size_t(h) * 3);
    tex_w = w, tex_h = h;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (int c = 0; c < 3; ++c) texture[3 * i + c] = rgba[4 * i + c];
    std::free(rgba);
}

// studio_dots: random dots for the texture, as tavrino-convert --dots=SEED
// makes them: separation wide (0: its default for the map), the map's height.
EMSCRIPTEN_KEEPALIVE void studio_dots(double seed, int separation) {
    tex_w = separation ? separation : fine_dots_width(depth_w);
    tex_h = depth_h;
    texture = fine_dots(uint64_t(seed), tex_w, tex_h);
}

// studio_layout: the options and the layout of the job; FINE_OK or why not.
// size gets the output's width, height and guide strip.
EMSCRIPTEN_KEEPALIVE int studio_layout(double mu, int oversample, int cross_eyed, int guides,
                                       int *size) {
    options.depth = mu;
    options.oversample = oversample;
    options.cross_eyed = cross_eyed != 0;
    options.guides = guides != 0;
    FineDepth map{depth_w, depth_h, depth.data()};
    FineTexture tex{tex_w, tex_h, texture.data()};
    int r = fine_layout(map, tex, options, &layout);
    if (r != FINE_OK) return r;
    picture.resize(size_t(layout.width) * size_t(layout.height) * 3);
    size[0] = layout.width, size[1] = layout.height, size[2] = layout.strip;
    return FINE_OK;
}

// studio_rows: renders rows y0 .. y1 - 1 of the job laid out last; the
// address of row y0 in the picture.
EMSCRIPTEN_KEEPALIVE const uint8_t *studio_rows(int y0, int y1) {
    FineDepth map{depth_w, depth_h, depth.data()};
    FineTexture tex{tex_w, tex_h, texture.data()};
    fine_rows(map, tex, options, layout, y0, y1, picture.data(), &scratch);
    return picture.data() + size_t(y0) * size_t(layout.width) * 3;
}

} // extern "C"
