// Depth shaping for any 16-bit map, made here or read from a picture.
#pragma once

#include "scene/scene.h"

// SceneShaping: the steps, applied always in this order: invert, levels,
// gamma, smooth.
struct SceneShaping {
    bool invert = false;      // near becomes far
    double low = 0, high = 1; // levels: depth low becomes far, high near, 0..1
    double gamma = 1;         // depth t becomes t^(1/gamma): above 1 lifts the middle
    double smooth = 0;        // Gaussian of this standard deviation in pixels
};

constexpr double SCENE_GAMMA_MIN = 0.05, SCENE_GAMMA_MAX = 20; // accepted gammas
constexpr double SCENE_SMOOTH_MAX = 256;                       // widest Gaussian

// scene_shape_valid: whether the steps are within range.
bool scene_shape_valid(const SceneShaping &s);

// scene_shape: the steps on map, in place. The steps must be valid.
void scene_shape(SceneMap *map, const SceneShaping &s);
