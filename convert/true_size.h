// The fine mode at true sizes: separations from the viewing geometry (the
// eyes, the distance to the picture, its resolution or printed width)
// instead of pixels, drawn to a fraction of a pixel.
#pragma once

#include "fine/fine_bands.h"
#include "fine/viewing.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// TrueSize: the sizes the command line gave, lengths in millimetres; 0 where
// one was not given.
struct TrueSize {
    double dpi = 0, eye_sep = 0, distance = 0, print_width = 0;
    bool any() const { return dpi > 0 || eye_sep > 0 || distance > 0 || print_width > 0; }
};

// true_length: text such as "63mm", "6.3cm" or "2.5in" in millimetres, above
// 0 and at most 100 m; false when it is none. Here, for the plain tool reads
// the command line too and links no renderer.
inline bool true_length(const char *text, double *mm) {
    char *end;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || errno) return false;
    double unit = 0;
    if (!std::strcmp(end, "mm")) unit = 1;
    if (!std::strcmp(end, "cm")) unit = 10;
    if (!std::strcmp(end, "in")) unit = 25.4;
    if (!unit || !(v > 0) || v * unit > 1e5) return false;
    *mm = v * unit;
    return true;
}

// TrueLayout: what the geometry gives for a map of some size.
struct TrueLayout {
    double dpi = 0;                    // the picture's resolution
    double far_mm = 0, near_mm = 0;    // the far plane's and the nearest points' separations
    double far_px = 0, near_px = 0;    // the same in pixels
    double eye_sep = TRUE_EYE_SEP;     // mm
    int map_width = 0, map_height = 0; // the map scaled to fill the printed width
};

// true_layout: the layout for the sizes s, depth factor mu (the nearest
// points lie mu of TRUE_FAR_DEPTH in front of the far plane) and a map of
// width x height; an empty string, or why the sizes cannot be met (a line
// in the user's language). A far separation of separation pixels, when above
// 0, is taken as it is and the nearest from mu, as in the fine mode.
std::string true_layout(const TrueSize &s, double mu, int separation, int width, int height,
                        TrueLayout *lay);

// true_render: the fine renderer at the layout's separations, with the texture
// (or random dots from seed when tex has no pixels) scaled to the far
// separation: drawn a few times as wide and averaged down, so that the far
// separation takes a fraction of a pixel. FINE_OK or a fine renderer's refusal.
int true_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                const TrueLayout &lay, uint64_t seed, FinePicture *pic, int threads);

// true_warnings: lines (each ending in '\n', in the user's language) for
// separations the eyes cannot fuse looking through the picture, or that
// invite them to lock onto every other repeat; empty when none.
std::string true_warnings(const TrueLayout &lay);
