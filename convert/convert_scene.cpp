// tavrino-convert-scene: the full tool with the model readers (OBJ through
// tinyobjloader, glTF through assimp, STL and PLY), run by it for --model,
// and a model's films.
#include "convert/convert_kinds.h"
#include "convert/motion_convert.h"

int convert_fine(const FineJob &job, char **) {
    return motion_job(job) ? motion_convert(job) : fine_convert(job);
}

int convert_model(const std::string &name, const uint8_t *data, size_t size,
                  const SceneFiles &files, Mesh *out) {
    return mesh_read_model(name, data, size, files, out);
}
