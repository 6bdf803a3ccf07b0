// Words as a depth map for the batch tool: the platform's FreeType draws the
// letters, scene/ raises them.
#pragma once

#include "scene/text.h"

#include <cstddef>
#include <cstdint>

// words_depth: the words in the font whose file's bytes are given, as a
// width x height map: the base plane 0, the letters' crests SCENE_NEAR.
// SCENE_OK, or a SceneRefusal with out left empty.
int words_depth(const uint8_t *font, size_t font_size, const SceneText &text, int width,
                int height, SceneMap *out);
