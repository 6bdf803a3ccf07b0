// Models read through Debian's libraries: OBJ (tinyobjloader, scene/obj.h)
// and glTF 2.0 (assimp). glTF is the full batch tool's alone: the page reads
// its own way.
#pragma once

#include "scene/mesh.h"
#include "scene/obj.h"

#include <functional>
#include <string>

// SceneFiles: how a model reaches another file of its own folder, by a name
// relative to that folder that scene_local_name allowed: its bytes, or false
// when there is no such file.
using SceneFiles = std::function<bool(const std::string &name, std::vector<uint8_t> *bytes)>;

// mesh_read_gltf: a glTF 2.0 model, .gltf (JSON) or .glb (binary), every
// mesh placed as its nodes place it. Buffers outside the file come through
// files; one outside the model's folder is SCENE_OUTSIDE_FILE.
int mesh_read_gltf(const uint8_t *data, size_t size, bool binary, const SceneFiles &files,
                   Mesh *out);

// mesh_read_model: the reader that the file name's ending (.obj, .stl, .ply,
// .gltf, .glb, any case) names; SCENE_NOT_MODEL for any other ending.
int mesh_read_model(const std::string &name, const uint8_t *data, size_t size,
                    const SceneFiles &files, Mesh *out);
