// Arbitrary bytes as a Wavefront OBJ file, through tinyobjloader and the
// checks around it.
#include "../model_fuzz.h"
#include "scene/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mesh m;
    check_model(mesh_read_obj(data, size, &m), m);
    return 0;
}
