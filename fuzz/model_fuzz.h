// What every model reader's fuzz target checks: a refused file leaves no
// mesh; a read one passes mesh_check and, when small, draws a map of the
// size asked.
#pragma once

#include "scene/mesh.h"
#include "scene/render.h"

#include <cstdlib>

inline void check_model(int r, const Mesh &m) {
    if (r != SCENE_OK) {
        if (!m.xyz.empty() || !m.tri.empty()) std::abort();
        return;
    }
    if (mesh_check(m) != SCENE_OK) std::abort();
    if (m.triangles() > 20000) return;
    SceneMap map;
    SceneView view;
    view.yaw = 20;
    view.pitch = 10;
    int d = scene_render(m, 64, 48, view, &map);
    if (d == SCENE_OK && map.z.size() != 64 * 48) std::abort();
    view.fov = 40;
    d = scene_render(m, 48, 64, view, &map);
    if (d == SCENE_OK && map.z.size() != 64 * 48) std::abort();
}
