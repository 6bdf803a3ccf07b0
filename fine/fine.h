// The fine renderer: a true-colour stereogram from a depth map and a texture,
// with symmetric links, hidden-surface removal and sub-pixel separations.
// Pictures in, a picture out: no globals, no screen, no files, no threads, so
// that any front end (the batch tool, a browser page) can drive it. A front
// end renders whole pictures with fine_render (fine_bands.h), or row ranges
// with fine_rows from as many workers as it likes: rows are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int FINE_TEXTURE_MIN = 32;                           // narrowest texture
constexpr int FINE_TEXTURE_MAX = 1024;                         // widest texture
constexpr int FINE_SIZE_MAX = 16384;                           // widest and tallest output
constexpr int FINE_OVERSAMPLE_MAX = 8;                         // finest sub-pixel step: 1/8 pixel
constexpr double FINE_DEPTH_MIN = 0.05, FINE_DEPTH_MAX = 0.75; // accepted depth factors
constexpr double FINE_DEPTH_DEFAULT = 1.0 / 3;
constexpr int FINE_NEAR = 65535; // depth of the nearest point; 0 is the far plane

// FineDepth: a depth map, rows top first, one value a pixel, 0 far to
// FINE_NEAR near. An 8-bit map gives v * 257.
struct FineDepth {
    int width = 0, height = 0;
    const uint16_t *z = nullptr; // width * height values
};

// FineTexture: the texture, rows top first, red, green, blue a pixel. Output
// row y takes texture row y modulo its height.
struct FineTexture {
    int width = 0, height = 0;
    const uint8_t *rgb = nullptr; // width * height * 3 bytes
};

struct FineOptions {
    double depth = FINE_DEPTH_DEFAULT; // mu: how far the nearest point stands out
    int oversample = 4;                // sub-samples a pixel, 1 to FINE_OVERSAMPLE_MAX
    bool cross_eyed = false;           // for viewers who cross their eyes
    bool guides = false;               // two dots on a strip above the picture
};

// FineLayout: the output's size and where its parts lie.
struct FineLayout {
    int width = 0, height = 0;  // output size, strip included
    int strip = 0;              // rows of the guide strip at the top, 0 without guides
    int separation = 0;         // far separation: the texture's width
    int map_left = 0;           // output column of depth column 0
    double guide_x[2] = {0, 0}; // guide dot centres (output columns, pixel centres at +0.5)
    double guide_y = 0;         // and their row
    double guide_radius = 0;
};

// Why fine_layout refuses a job.
enum FineRefusal {
    FINE_OK = 0,
    FINE_EMPTY,          // the map or the texture has no pixels
    FINE_TEXTURE_NARROW, // texture narrower than FINE_TEXTURE_MIN
    FINE_TEXTURE_WIDE,   // texture wider than FINE_TEXTURE_MAX
    FINE_TOO_WIDE,       // map width + texture width above FINE_SIZE_MAX
    FINE_TOO_TALL,       // map height (+ strip) above FINE_SIZE_MAX
    FINE_BAD_DEPTH,      // depth factor outside FINE_DEPTH_MIN..FINE_DEPTH_MAX
    FINE_BAD_OVERSAMPLE, // oversample outside 1..FINE_OVERSAMPLE_MAX
    FINE_NO_MEMORY,      // fine_render found too little memory for the picture
};

// fine_layout: checks a job and gives its layout; FINE_OK or a FineRefusal.
int fine_layout(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FineLayout *lay);

// fine_separation: the separation in pixels of depth z (0 far .. 1 near) for a
// texture of width t: t * 2(1 - mu z) / (2 - mu z).
double fine_separation(double z, int t, double mu);

// FineSighting: the surface point that one eye sees at a sub-sample X and the
// other eye sees too: where the other eye sees it, at the fractional
// sub-sample X - link, and how near it is (below 0: no such point); and the
// nearest point there that the other eye cannot see, the same way.
struct FineSighting {
    float link;
    float z;
    float hidden_link;
    float hidden_z;
};

// FineScratch: one worker's row buffers, grown on first use and kept
// (fine.cpp says what each holds).
struct FineScratch {
    std::vector<int32_t> start;               // the first sub-sample over each map column
    std::vector<float> frac;                  // how far each sub-sample lies towards the next one
    std::vector<float> depth;                 // depth at each sub-sample, 0..1
    std::vector<float> half;                  // half the separation at each sub-sample
    std::vector<uint8_t> both;                // whether both eyes see the point at each sub-sample
    std::vector<double> coord;                // texture coordinate of each sub-sample, in texels
    std::vector<float> inv_span;              // for a block of spans: one over the span from a
    std::vector<int32_t> span_from, span_to;  // point to the next, the sub-samples it covers,
    std::vector<float> first_z, first_link;   // the point it shows at the first of them
    std::vector<int32_t> span_kind, span_run; // and whether it shows one there (fine.cpp)
    std::vector<uint8_t> run_ends;            // and where runs of such spans end
    std::vector<float> sightings; // what the eye on its side of the middle sees (a FineSighting
                                  // a sub-sample, a row each value); before, the reach bounds
    std::vector<int32_t> taps;    // the first of the four texels each sub-sample reads, and how
                                  // far past it it reads, which picks their weights
    std::vector<float> soft;      // the texture row, softened for sub-pixel shifts
    std::vector<double> rounding; // where a whole link rounds its partner (fine.cpp)
    std::vector<int32_t> steps;   // and the steps before each sub-sample
};

// fine_rows: output rows y0 .. y1 - 1 (strip rows included) into out, which
// holds the whole picture, lay.width * 3 bytes a row, rows top first. The job
// must have passed fine_layout.
void fine_rows(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
               const FineLayout &lay, int y0, int y1, uint8_t *out, FineScratch *scratch);

// fine_dots: a random-dot texture, width x height, every pixel a random colour;
// the same seed gives the same texture on every machine.
std::vector<uint8_t> fine_dots(uint64_t seed, int width, int height);

// fine_dots_width: the separation of a random-dot texture for a map of this
// width when the user names none: an eighth of the output width.
int fine_dots_width(int map_width);
