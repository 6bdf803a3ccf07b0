// A UV sphere of radius 1, for the model tests and the scene benchmark.
#pragma once

#include "scene/mesh.h"

#include <cmath>
#include <cstdint>

// sphere: rings x segments quads of two triangles each (those at the poles
// degenerate), about the origin.
inline Mesh sphere(int rings, int segments) {
    Mesh m;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
            m.xyz.insert(m.xyz.end(), {float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                                       float(std::sin(th) * std::sin(ph))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            uint32_t a = uint32_t(i * segments + j),
                     b = uint32_t(i * segments + (j + 1) % segments);
            uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
            m.tri.insert(m.tri.end(), {a, c, b, b, c, d});
        }
    return m;
}
