// Triangle meshes and the readers of STL and PLY files, from bytes in memory.
// Every reader keeps its memory within what the bytes hold: a count the file
// announces is believed only as far as the bytes can carry it.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Mesh: vertices and the triangles between them.
struct Mesh {
    std::vector<float> xyz;    // x, y, z of each vertex
    std::vector<uint32_t> tri; // three vertex numbers a triangle
    size_t vertices() const { return xyz.size() / 3; }
    size_t triangles() const { return tri.size() / 3; }
};

// mesh_check: what every reader ends with: finite coordinates, vertex numbers
// in range, at most SCENE_TRIANGLES_MAX triangles, at least one. SCENE_OK or
// a SceneRefusal.
int mesh_check(const Mesh &m);

// mesh_read_stl: an ASCII or a binary STL file.
int mesh_read_stl(const uint8_t *data, size_t size, Mesh *out);

// mesh_read_ply: a PLY file, ASCII or binary of either byte order: the
// vertices' x, y, z (any number type) and the faces' vertex lists (any count
// and index type); polygons become fans of triangles, other elements are
// skipped.
int mesh_read_ply(const uint8_t *data, size_t size, Mesh *out);

// scene_local_name: whether a name a model gives for another file stays
// inside the model's folder: no URL, no absolute path, no "..".
bool scene_local_name(const std::string &name);
