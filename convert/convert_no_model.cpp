// The full and film tools hold no model reader: a model job never reaches
// them, and one that did is refused.
#include "convert/convert_kinds.h"

int convert_model(const std::string &, const uint8_t *, size_t, const SceneFiles &, Mesh *out) {
    *out = Mesh();
    return SCENE_NOT_MODEL;
}
