/*
 * Checks the requested map size and text settings, has the platform draw the words into a coverage
 * buffer of the map's size, and hands that buffer to scene_bevel, which fills the map; each way
 * the drawing can fail becomes a scene refusal.
 */
#include "convert/words.h"

#include "platform/text.h"
#include "scene/render.h"

#include <vector>

int words_depth(const uint8_t *font, size_t font_size, const SceneText &text, int width,
                int height, SceneMap *out) {
    *out = SceneMap();
    // The map is emptied before this first test, so a refusal returned ahead of scene_bevel leaves
    // it empty.
    if (width < 1 || height < 1 || width > SCENE_SIZE_MAX || height > SCENE_SIZE_MAX)
        return SCENE_BAD_SIZE;
    if (text.bevel < -1 || text.bevel > SCENE_BEVEL_MAX || text.size < 0 ||
        text.size > SCENE_SIZE_MAX)
        return SCENE_BAD_SIZE;
    PlatWords w;
    w.words = text.words, w.size = text.size, w.size_min = SCENE_TEXT_SIZE_MIN;
    // Zero is a real margin; only a negative one asks for scene_margin's.
    w.margin = text.margin >= 0 ? text.margin : scene_margin(width, height);
    std::vector<uint8_t> cover;
    switch (plat_text_cover(font, font_size, w, width, height, &cover)) {
    case PLAT_TEXT_OK:
        break;
    case PLAT_TEXT_NO_FONT:
        return SCENE_NO_FONT;
    case PLAT_TEXT_EMPTY:
        return SCENE_EMPTY_TEXT;
    case PLAT_TEXT_BAD_UTF8:
        return SCENE_BAD_TEXT;
    default:
        return SCENE_TEXT_FITS_NOT;
    }
    return scene_bevel(cover.data(), width, height, text.bevel, out) ? SCENE_OK
                                                                     : SCENE_TEXT_FITS_NOT;
}
