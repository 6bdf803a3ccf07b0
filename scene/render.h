// A model's depth map: a CPU z-buffer over its triangles, white near.
#pragma once

#include "scene/mesh.h"
#include "scene/scene.h"

constexpr double SCENE_FOV_MIN = 1, SCENE_FOV_MAX = 150; // accepted perspective fields of view

// SceneView: how the model is seen. The model's y axis is up and it faces
// +z, towards the viewer, before it is turned.
struct SceneView {
    double yaw = 0;   // degrees about the vertical axis; positive brings the right side forward
    double pitch = 0; // degrees about the horizontal axis; positive brings the top forward
    double roll = 0;  // degrees in the picture plane, anticlockwise
    double fov = 0;   // vertical field of view in degrees for a perspective; 0 orthographic
    int margin = -1;  // free pixels on each side; -1: scene_margin of the map
};

// scene_margin: the free border a scene leaves by default: a sixteenth of
// the map's smaller side.
int scene_margin(int width, int height);

// scene_render: the model turned by view.yaw, then view.pitch, then
// view.roll, fitted into width x height less the margin and centred; its
// nearest point SCENE_NEAR, its farthest 0, and 0 where no triangle lies.
// SCENE_OK, or a SceneRefusal with out left empty.
int scene_render(const Mesh &mesh, int width, int height, const SceneView &view, SceneMap *out);

// scene_render_rows: scene_render's rows row0 .. row1 - 1 alone, each as
// scene_render draws it, the other rows of out 0: the page's workers draw a
// band each.
int scene_render_rows(const Mesh &mesh, int width, int height, const SceneView &view, int row0,
                      int row1, SceneMap *out);
