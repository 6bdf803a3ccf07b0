// Wavefront OBJ through tinyobjloader, shared by the batch tool and the page.
#pragma once

#include "scene/mesh.h"

// mesh_read_obj: a Wavefront OBJ file; polygons become triangles, materials
// are not read.
int mesh_read_obj(const uint8_t *data, size_t size, Mesh *out);
