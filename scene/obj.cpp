// OBJ through Debian's tinyobjloader: the batch tool links the library, the
// page compiles the same header into its renderer.
#include "scene/obj.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdlib>
#include <string>

// The text is walked twice: a scan checks that vertex lines hold three finite numbers, then the
// library parses it. The triangles of all shapes end up in one list over one shared vertex array.
int mesh_read_obj(const uint8_t *data, size_t size, Mesh *out) {
    *out = Mesh();
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    std::string text(reinterpret_cast<const char *>(data), size);
    // The library reads a coordinate it cannot parse as 0, and takes nan and
    // inf: the vertex lines are checked here first.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t v = at;
        while (v < end && (text[v] == ' ' || text[v] == '\t')) ++v;
        // The blank after v is part of the match, so vn and vt lines are passed over.
        if (text.compare(v, 2, "v ") == 0 || text.compare(v, 2, "v\t") == 0) {
            const char *p = text.c_str() + v + 1, *stop = text.c_str() + end;
            for (int k = 0; k < 3; ++k) {
                char *next;
                double c = std::strtod(p, &next);
                // strtod skips line ends as white space, so after "v 1 2" it would take the third
                // number from the next line; next > stop catches that.
                if (next == p || next > stop) return SCENE_TRUNCATED;
                if (!std::isfinite(c)) return SCENE_BAD_NUMBER;
                p = next;
            }
        }
        at = end + 1;
    }
    if (!reader.ParseFromString(text, "", config)) return SCENE_NOT_MODEL;
    const tinyobj::attrib_t &a = reader.GetAttrib();
    uint64_t triangles = 0;
    for (const tinyobj::shape_t &s : reader.GetShapes())
        for (unsigned char n : s.mesh.num_face_vertices) triangles += n == 3;
    // Counted before tri is filled, so a model over the limit costs no copying.
    if (triangles > SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
    out->xyz.assign(a.vertices.begin(), a.vertices.end());
    if (out->xyz.size() % 3) return SCENE_TRUNCATED;
    for (const tinyobj::shape_t &s : reader.GetShapes()) {
        size_t at = 0;
        for (unsigned char n : s.mesh.num_face_vertices) {
            if (n == 3)
                for (size_t k = 0; k < 3; ++k) {
                    int i = s.mesh.indices[at + k].vertex_index;
                    // Cast to uint32_t, -1 would become 4294967295. The upper bound is left to
                    // mesh_check.
                    if (i < 0) {
                        *out = Mesh();
                        return SCENE_BAD_INDEX;
                    }
                    out->tri.push_back(uint32_t(i));
                }
            // indices is one flat run over the faces, so skipped faces advance it too: after faces
            // of 3 and 4 corners the next starts at 7.
            at += n;
        }
    }
    int r = mesh_check(*out);
    if (r != SCENE_OK) *out = Mesh();
    return r;
}
