// Depth maps made from words and 3D models, and the shaping of any depth map.
// Values in, values out: no globals, no files, no screen. Whatever a scene is
// made from comes in as bytes the caller read, so that the batch tool and the
// page's Studio share every line of it.
#pragma once

#include "fine/fine.h"

#include <cstdint>
#include <vector>

constexpr int SCENE_SIZE_MAX = FINE_SIZE_MAX;        // widest and tallest map made
constexpr uint64_t SCENE_TRIANGLES_MAX = 10'000'000; // the most triangles a model may have
constexpr int SCENE_NEAR = FINE_NEAR;                // depth of the nearest point

// SceneMap: a 16-bit depth map, rows top first, 0 far to SCENE_NEAR near.
struct SceneMap {
    int width = 0, height = 0;
    std::vector<uint16_t> z; // width * height values
};

// Why a scene could not be made. The caller names the file and says these in
// words.
enum SceneRefusal {
    SCENE_OK = 0,
    SCENE_BAD_SIZE,      // a map size of 0 or above SCENE_SIZE_MAX
    SCENE_NO_FONT,       // the font bytes are no font FreeType can read
    SCENE_EMPTY_TEXT,    // no letter to show (nothing but spaces and line ends)
    SCENE_BAD_TEXT,      // the text is not UTF-8
    SCENE_TEXT_FITS_NOT, // the words fit the map at no legible size, or not at the size given
    SCENE_NOT_MODEL,     // bytes of no model format known
    SCENE_TRUNCATED,     // the file ends before what it announces
    SCENE_BAD_NUMBER,    // a coordinate that is not a finite number
    SCENE_BAD_INDEX,     // a face names a vertex the file does not have
    SCENE_TOO_MANY,      // more than SCENE_TRIANGLES_MAX triangles
    SCENE_NO_TRIANGLES,  // nothing to draw: no triangle, or all of them in one point
    SCENE_OUTSIDE_FILE,  // a model that points at a file outside its own folder, or a URL
    SCENE_MISSING_FILE,  // a file of the model's own folder that the model needs is missing
    SCENE_BAD_VIEW,      // an angle or field of view out of range, or not a number
};
