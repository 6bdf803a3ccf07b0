// The fine renderer's inverse: the depth hidden in a single-image stereogram,
// found by matching each pixel's two partners. Values in, values out: no
// files, no globals, no threads, so that the batch tool and the page can both
// compile it.
#pragma once

#include <cstdint>
#include <vector>

// RevealPicture: a stereogram, rows top first, red, green, blue a pixel.
struct RevealPicture {
    int width = 0, height = 0;
    const uint8_t *rgb = nullptr;
};

// Why fine_reveal found no depth.
enum RevealStatus {
    REVEAL_OK = 0,
    REVEAL_NO_REPEAT, // nothing repeats along the rows: not a stereogram
    REVEAL_TOO_SMALL, // narrower than 2 * REVEAL_SEP_MIN or shorter than a window
};

constexpr int REVEAL_SEP_MIN = 12; // the smallest repeat looked for, in pixels

// RevealResult: what a stereogram holds. Separations are in pixels, between
// the two points that show one point of the surface.
struct RevealResult {
    int status = REVEAL_NO_REPEAT;
    int width = 0, height = 0;
    double repeat = 0;             // the strongest repeat along the rows
    double far = 0, near = 0;      // the separations of the far plane and the nearest points
    double matched = 0;            // the share of pixels whose partners were found
    std::vector<float> separation; // a pixel, NaN where no partner matched
    std::vector<uint16_t> depth;   // 0 far to 65535 near; unmatched pixels take
                                   // the farther of their row's neighbours, or
                                   // on a slope too steep to match, a straight
                                   // run between them
};

// fine_reveal: decodes the stereogram; cross_eyed: it was made for viewers
// who cross their eyes, so wider separations are nearer.
RevealResult fine_reveal(const RevealPicture &pic, bool cross_eyed);

// reveal_depth: the depth (0 far .. 1 near) of separation s for a stereogram
// whose separations run from far to near, by the usual SIRDS geometry
// s = far * 2(1 - mu z) / (2 - mu z), as the fine renderer draws it.
double reveal_depth(double s, double far, double near);

// reveal_shaded: a depth map as a relief lit from the upper left, 8-bit grey.
std::vector<uint8_t> reveal_shaded(const std::vector<uint16_t> &depth, int width, int height);
