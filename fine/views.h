// Other ways to see a scene than a single-image stereogram: the two eyes'
// views of a depth map whose surface has its own colours, and what is made of
// them (a red and cyan anaglyph, a side-by-side pair). Values in, values out,
// like the fine renderer.
#pragma once

#include <cstdint>
#include <vector>

// ViewScene: a depth map (0 far .. 65535 near) and the colour of the surface
// at each of its points, red, green, blue; both width x height, rows top first.
struct ViewScene {
    int width = 0, height = 0;
    const uint16_t *z = nullptr;
    const uint8_t *rgb = nullptr;
};

// ViewPair: the left and the right eye's views, each as large as the scene.
struct ViewPair {
    int width = 0, height = 0;
    std::vector<uint8_t> left, right;
};

// view_disparity: how far apart (in pixels) the two views show a point of
// depth z (0 far .. 1 near), for the scene a stereogram with far separation
// far and depth factor mu would show: its separation there less that of the
// nearest points, so that the nearest points lie on the screen and the rest
// behind it, the right eye's view to the right.
double view_disparity(double z, double far, double mu);

// view_pair: the views: each point shifted by half its disparity, the left
// eye's view to the left and the right eye's to the right; nearer points hide
// farther ones, and what one eye sees behind a step continues the farther side.
ViewPair view_pair(const ViewScene &scene, double far, double mu);

// view_anaglyph: the two views as one red and cyan picture, by Dubois's
// least-squares matrices in linear light.
std::vector<uint8_t> view_anaglyph(const ViewPair &views);

// view_side_by_side: the views side by side, 2 * width x height: the left
// eye's on the left, or with cross_eyed (a pair for crossed eyes) on the right.
std::vector<uint8_t> view_side_by_side(const ViewPair &views, bool cross_eyed);

// view_mu: the depth factor of a stereogram whose separations run from far
// to near (either way round): the mu of far * 2(1 - mu) / (2 - mu) = near.
double view_mu(double far, double near);
