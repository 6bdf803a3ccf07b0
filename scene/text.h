// Words as a depth map: letters raised over a flat base plane, with rounded
// shoulders.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SCENE_TEXT_SIZE_MIN = 8;    // smallest letters (em in pixels) made to fill a map
constexpr double SCENE_BEVEL_SHARE = 0.6; // default bevel: this share of the half-stroke
constexpr int SCENE_BEVEL_MAX = 4096;     // widest bevel accepted

// SceneText: what to write and how.
struct SceneText {
    std::string words; // UTF-8; '\n' starts a new line, each line centred
    int bevel = -1;    // pixels over which a letter's shoulder rises; 0 none, -1 the default
    int size = 0;      // em size in pixels; 0 fills the map less the margin
    int margin = -1;   // free pixels on each side when filling; -1: scene_margin of the map
};

// scene_bevel: the letters once they are drawn (the batch tool draws them
// with FreeType, words_depth in convert/; the page with the browser's fonts): a
// coverage picture (0 to 255 a pixel, width x height, rows top first; 128 and
// up counts as inside) raised over a base plane, each shape's shoulders a
// quarter circle over bevel_px pixels (-1: SCENE_BEVEL_SHARE of the thickest
// half-width; 0: upright). False, with out left empty, when nothing
// is inside.
bool scene_bevel(const uint8_t *coverage, int width, int height, int bevel_px, SceneMap *out);
