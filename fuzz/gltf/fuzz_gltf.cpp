// Arbitrary bytes as a glTF model, JSON or binary (the first byte chooses),
// through assimp and the folder it may read: one file, tri.bin, lies beside
// it; a name outside the folder must never reach the caller.
#include "../model_fuzz.h"
#include "scene/import.h"

#include <cstring>

// Debian's assimp keeps a few bytes of some damaged files for good; that is
// its own, not ours, so leaks from inside it alone are not reported.
extern "C" const char *__lsan_default_suppressions() { return "leak:libassimp.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    SceneFiles files = [](const std::string &name, std::vector<uint8_t> *b) {
        if (!scene_local_name(name)) std::abort();
        if (name != "tri.bin") return false;
        b->resize(sizeof tri);
        std::memcpy(b->data(), tri, sizeof tri);
        return true;
    };
    Mesh m;
    check_model(mesh_read_gltf(data + 1, size - 1, data[0] & 1, files, &m), m);
    return 0;
}
