/*
 * Turns a triangle mesh into a 16-bit depth map on the CPU. Vertices are rotated about the centre
 * of the model's box, projected, and fitted to the picture; triangles then go through a z-buffer
 * whose values are scaled to 0 .. SCENE_NEAR. A full render is the band version run over all rows.
 * The fit and the depth range come from the whole mesh, not from the band, so bands rendered
 * separately line up.
 */
#include "scene/render.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Integer division: 1024 x 768 gives 48, and a side under 16 gives no margin.
int scene_margin(int width, int height) {
    return std::min(width, height) / 16;
}

namespace {

struct Rotation {
    double m[3][3];
};

// rotation: yaw about y, then pitch about x, then roll about z, each one
// right-handed, so that positive pitch lifts the top (+y) towards +z.
Rotation rotation(double yaw, double pitch, double roll) {
    const double r = M_PI / 180;
    double cy = std::cos(yaw * r), sy = std::sin(yaw * r);
    double cp = std::cos(pitch * r), sp = std::sin(pitch * r);
    double cr = std::cos(roll * r), sr = std::sin(roll * r);
    double ya[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    double pi[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
    double ro[3][3] = {{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}};
    double t[3][3] = {};
    Rotation out = {};
    // The matrices act on column vectors, so the rightmost factor turns first: t is pitch after
    // yaw, and out puts roll on top.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += pi[i][k] * ya[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out.m[i][j] += ro[i][k] * t[k][j];
    return out;
}

} // namespace

int scene_render(const Mesh &mesh, int width, int height, const SceneView &view, SceneMap *out) {
    return scene_render_rows(mesh, width, height, view, 0, height, out);
}

int scene_render_rows(const Mesh &mesh, int width, int height, const SceneView &view, int row0,
                      int row1, SceneMap *out) {
    *out = SceneMap();
    if (width < 1 || height < 1 || width > SCENE_SIZE_MAX || height > SCENE_SIZE_MAX)
        return SCENE_BAD_SIZE;
    // row1 is clamped from row0 up, so a reversed band such as 5 .. 2 becomes the empty 5 .. 5 and
    // the buffer size cannot go negative. An empty band still yields a full-size map of zeros.
    row0 = std::clamp(row0, 0, height);
    row1 = std::clamp(row1, row0, height);
    bool perspective = view.fov != 0;
    // A NaN fov counts as a perspective above and would slip through both range comparisons below,
    // so finiteness is tested first.
    for (double a : {view.yaw, view.pitch, view.roll, view.fov})
        if (!std::isfinite(a) || std::fabs(a) > 1e6) return SCENE_BAD_VIEW;
    if (perspective && (view.fov < SCENE_FOV_MIN || view.fov > SCENE_FOV_MAX))
        return SCENE_BAD_VIEW;
    // Must come before any indexing: the code below reads the first vertex and uses the triangles'
    // vertex numbers without checks.
    int r = mesh_check(mesh);
    if (r != SCENE_OK) return r;
    // Any negative margin selects the default, not just -1.
    int margin = view.margin >= 0 ? view.margin : scene_margin(width, height);
    if (2 * margin >= width || 2 * margin >= height) return SCENE_BAD_SIZE;

    // The vertices turned, about the centre of the model's box.
    size_t nv = mesh.vertices();
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = mesh.xyz[k];
    for (size_t i = 0; i < nv; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], double(mesh.xyz[i * 3 + k]));
            hi[k] = std::max(hi[k], double(mesh.xyz[i * 3 + k]));
        }
    Rotation rot = rotation(view.yaw, view.pitch, view.roll);
    std::vector<double> v(nv * 3);
    // Largest distance from the box centre. It is measured before turning, which is enough because
    // a rotation keeps lengths.
    double radius = 0;
    for (size_t i = 0; i < nv; ++i) {
        double p[3], d = 0;
        for (int k = 0; k < 3; ++k) p[k] = mesh.xyz[i * 3 + k] - (lo[k] + hi[k]) / 2;
        for (int k = 0; k < 3; ++k) {
            v[i * 3 + k] = rot.m[k][0] * p[0] + rot.m[k][1] * p[1] + rot.m[k][2] * p[2];
            d += p[k] * p[k];
        }
        radius = std::max(radius, std::sqrt(d));
    }
    double zmin = v[2], zmax = v[2];
    for (size_t i = 0; i < nv; ++i) {
        zmin = std::min(zmin, v[i * 3 + 2]);
        zmax = std::max(zmax, v[i * 3 + 2]);
    }
    // A perspective looks from the distance at which the model's bounding
    // sphere just fills the field of view; what the z-buffer holds is then
    // 1 / distance, which runs linearly across a triangle on the picture.
    double eye = perspective ? radius / std::sin(view.fov * M_PI / 360) : 0;
    if (perspective && !(radius > 0)) return SCENE_NO_TRIANGLES;
    std::vector<double> sx(nv), sy(nv), q(nv);
    for (size_t i = 0; i < nv; ++i) {
        double x = v[i * 3], y = v[i * 3 + 1], z = v[i * 3 + 2];
        if (perspective) {
            // In both modes a larger q is nearer, so one depth test serves both. With the eye at
            // 2, z = 1 gives 1 and z = -1 gives 1/3.
            q[i] = 1 / (eye - z);
            x *= q[i];
            y *= q[i];
        } else {
            q[i] = z;
        }
        sx[i] = x;
        sy[i] = y;
    }
    // The bounds take in all vertices, including those no triangle uses.
    double x0 = *std::min_element(sx.begin(), sx.end()),
           x1 = *std::max_element(sx.begin(), sx.end());
    double y0 = *std::min_element(sy.begin(), sy.end()),
           y1 = *std::max_element(sy.begin(), sy.end());
    double room_w = width - 2 * margin, room_h = height - 2 * margin;
    double scale = std::numeric_limits<double>::infinity();
    // One scale for both axes keeps the proportions. An axis without extent is left out to avoid
    // dividing by zero, so a model seen as a line still gets a scale; extents 2 x 1 in a room of
    // 100 x 80 give min(50, 80) = 50.
    if (x1 > x0) scale = std::min(scale, room_w / (x1 - x0));
    if (y1 > y0) scale = std::min(scale, room_h / (y1 - y0));
    if (!std::isfinite(scale)) return SCENE_NO_TRIANGLES; // the model is a point seen so
    for (size_t i = 0; i < nv; ++i) {
        sx[i] = width / 2.0 + (sx[i] - (x0 + x1) / 2) * scale;
        // Subtracted because picture rows run downwards while the model's y runs up.
        sy[i] = height / 2.0 - (sy[i] - (y0 + y1) / 2) * scale;
    }

    // The z-buffer holds the rows asked for alone.
    const float empty = -std::numeric_limits<float>::infinity();
    std::vector<float> buf(size_t(width) * size_t(row1 - row0), empty);
    size_t nt = mesh.triangles();
    for (size_t t = 0; t < nt; ++t) {
        uint32_t a = mesh.tri[t * 3], b = mesh.tri[t * 3 + 1], c = mesh.tri[t * 3 + 2];
        double ax = sx[a], ay = sy[a], bx = sx[b], by = sy[b], cx = sx[c], cy = sy[c];
        double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        // Zero area means the triangle is seen edge-on and has no inverse below; the negated test
        // drops NaN as well.
        if (!(std::fabs(area) > 0)) continue;
        // Pixel centres at +0.5 inside the triangle, either winding.
        int px0 = std::max(0, int(std::floor(std::min({ax, bx, cx}) - 0.5)));
        int px1 = std::min(width - 1, int(std::ceil(std::max({ax, bx, cx}) - 0.5)));
        int py0 = std::max(row0, int(std::floor(std::min({ay, by, cy}) - 0.5)));
        int py1 = std::min(row1 - 1, int(std::ceil(std::max({ay, by, cy}) - 0.5)));
        if (px0 > px1 || py0 > py1) continue;
        // area carries the sign of the winding, so dividing by it makes the weights positive
        // inside for either winding.
        double inv = 1 / area;
        // Barycentric weights of a, b, c as planes over the picture.
        double wa_x = (by - cy) * inv, wb_x = (cy - ay) * inv;
        double qa = q[a], qb = q[b], qc = q[c];
        for (int py = py0; py <= py1; ++py) {
            double y = py + 0.5;
            float *row = &buf[size_t(py - row0) * size_t(width)];
            double x = px0 + 0.5;
            // Computed afresh for each row, then stepped along it. px0 does not depend on the
            // band, so a row accumulates the same rounding in whichever band it is drawn.
            double la = ((bx - x) * (cy - y) - (by - y) * (cx - x)) * inv;
            double lb = ((cx - x) * (ay - y) - (cy - y) * (ax - x)) * inv;
            for (int px = px0; px <= px1; ++px, la += wa_x, lb += wb_x) {
                double lc = 1 - la - lb;
                // The slack keeps rounding from opening gaps along edges two triangles share; a
                // pixel both cover keeps the nearer depth.
                const double eps = -1e-9;
                if (la < eps || lb < eps || lc < eps) continue;
                float d = float(la * qa + lb * qb + lc * qc);
                if (d > row[px]) row[px] = d;
            }
        }
    }

    out->width = width;
    out->height = height;
    out->z.assign(size_t(width) * size_t(height), 0);
    double span = zmax - zmin;
    const size_t first = size_t(row0) * size_t(width);
    for (size_t i = 0; i < buf.size(); ++i) {
        if (buf[i] == empty) continue;
        // Undoes 1 / (eye - z), so output depth is linear in z in both modes: eye 2 and a stored
        // 0.5 give z = 0.
        double z = perspective ? eye - 1 / double(buf[i]) : double(buf[i]);
        // A model with no depth range, such as a flat plate facing the viewer, is drawn wholly at
        // SCENE_NEAR.
        double t = span > 0 ? (z - zmin) / span : 1;
        t = std::clamp(t, 0.0, 1.0);
        out->z[first + i] = uint16_t(std::lround(t * SCENE_NEAR));
    }
    return SCENE_OK;
}
