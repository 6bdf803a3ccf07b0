// A model's depth map against a ray caster written here: every pixel's ray
// is tried against every triangle, with the view built from turns about
// the axes one after the other (Rodrigues' formula), not from the
// renderer's matrix.
#include "scene/render.h"
#include "tests/support/sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct V3 {
    double x, y, z;
};

// Bits 0, 1 and 2 of a corner's number pick its side in x, y and z: corner 5 is (sx, -sy, sz). The
// arguments are half lengths.
Mesh cube(double sx, double sy, double sz) {
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.xyz.insert(m.xyz.end(),
                     {float(i & 1 ? sx : -sx), float(i & 2 ? sy : -sy), float(i & 4 ? sz : -sz)});
    // The corners go round each face, since the split below cuts from the first to the third: 0 1
    // 3 2 gives 0 1 3 and 0 3 2. Of two opposite faces one winds outwards and the other inwards,
    // so visible faces come in both windings.
    const uint32_t f[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto &q : f) m.tri.insert(m.tri.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    return m;
}

// turn: p turned by deg degrees about the unit axis k, right-handed.
V3 turn(V3 p, V3 k, double deg) {
    double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // The axis must have length 1, or the result is stretched along it. Turning (1, 0, 0) by 90
    // degrees about y gives a cross product of (0, 0, -1) and a dot product of 0, so x goes to -z.
    double dot = k.x * p.x + k.y * p.y + k.z * p.z;
    V3 cr = {k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    return {p.x * c + cr.x * s + k.x * dot * (1 - c), p.y * c + cr.y * s + k.y * dot * (1 - c),
            p.z * c + cr.z * s + k.z * dot * (1 - c)};
}

struct Reference {
    std::vector<double> z; // NaN where the ray misses
    // Taken over all vertices, the hidden ones too: the depth scale starts at the model's farthest
    // point, not at the farthest one seen.
    double zmin, zmax;
};

// reference: ray casting of the turned model, fitted by the rule the
// renderer documents (the turned box less the margin, centred; for a
// perspective, an eye at radius / sin(fov / 2) and the projected box fitted).
Reference reference(const Mesh &m, int w, int h, const SceneView &view) {
    size_t n = m.vertices();
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], double(m.xyz[i * 3 + k]));
            hi[k] = std::max(hi[k], double(m.xyz[i * 3 + k]));
        }
    std::vector<V3> p(n);
    double radius = 0;
    for (size_t i = 0; i < n; ++i) {
        V3 q = {m.xyz[i * 3] - (lo[0] + hi[0]) / 2, m.xyz[i * 3 + 1] - (lo[1] + hi[1]) / 2,
                m.xyz[i * 3 + 2] - (lo[2] + hi[2]) / 2};
        radius = std::max(radius, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z));
        // The axes stay fixed while the model turns, so the order counts: yaw, then pitch, then
        // roll in the picture plane.
        q = turn(q, {0, 1, 0}, view.yaw);
        q = turn(q, {1, 0, 0}, view.pitch);
        q = turn(q, {0, 0, 1}, view.roll);
        p[i] = q;
    }
    Reference r;
    r.zmin = 1e300;
    r.zmax = -1e300;
    for (V3 q : p) r.zmin = std::min(r.zmin, q.z), r.zmax = std::max(r.zmax, q.z);
    bool persp = view.fov > 0;
    // fov is the full angle in degrees, so pi / 360 gives half of it in radians. The box of 1.5,
    // 1, 0.5 has radius 1.871, and 70 degrees put the eye at 1.871 / 0.5736 = 3.26. The sine is
    // below 1, so eye - q.z stays above 0 for every vertex.
    double eye = persp ? radius / std::sin(view.fov * M_PI / 360) : 0;
    auto project = [&](V3 q, double *u, double *v) {
        *u = persp ? q.x / (eye - q.z) : q.x;
        *v = persp ? q.y / (eye - q.z) : q.y;
    };
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (V3 q : p) {
        double u, v;
        project(q, &u, &v);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    // A negative margin asks for the default, a sixteenth of the shorter side rounded down: 7
    // pixels for 160 by 120.
    int margin = view.margin >= 0 ? view.margin : std::min(w, h) / 16;
    double s = std::min((w - 2 * margin) / (u1 - u0), (h - 2 * margin) / (v1 - v0));
    r.z.assign(size_t(w) * size_t(h), NAN);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The fit run backwards from the pixel's centre: x = 80 of 160 lies half a pixel, 0.5
            // / s, right of the outline's middle. Rows count downwards while y points up, hence
            // the minus for v.
            double u = (x + 0.5 - w / 2.0) / s + (u0 + u1) / 2;
            double v = -(y + 0.5 - h / 2.0) / s + (v0 + v1) / 2;
            // The ray: from the eye through (u, v) on the plane at distance 1,
            // or straight down -z.
            V3 o = persp ? V3{0, 0, eye} : V3{u, v, 1e6};
            V3 d = persp ? V3{u, v, -1} : V3{0, 0, -1};
            double best = NAN;
            for (size_t t = 0; t < m.triangles(); ++t) {
                V3 a = p[m.tri[t * 3]], b = p[m.tri[t * 3 + 1]], c = p[m.tri[t * 3 + 2]];
                // Moeller-Trumbore.
                V3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
                V3 pv = {d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
                double det = e1.x * pv.x + e1.y * pv.y + e1.z * pv.z;
                // Only a ray lying nearly in the triangle's plane is passed over, before the
                // divisions by det. The sign is not looked at, so both sides of a triangle count.
                if (std::fabs(det) < 1e-15) continue;
                V3 tv = {o.x - a.x, o.y - a.y, o.z - a.z};
                double bu = (tv.x * pv.x + tv.y * pv.y + tv.z * pv.z) / det;
                if (bu < 0 || bu > 1) continue;
                V3 qv = {tv.y * e1.z - tv.z * e1.y, tv.z * e1.x - tv.x * e1.z,
                         tv.x * e1.y - tv.y * e1.x};
                double bv = (d.x * qv.x + d.y * qv.y + d.z * qv.z) / det;
                if (bv < 0 || bu + bv > 1) continue;
                double along = (e2.x * qv.x + e2.y * qv.y + e2.z * qv.z) / det;
                // d.z is -1 in both views. Both origins lie in front of the models used here,
                // which is why along needs no test for hits behind.
                double z = o.z + along * d.z;
                // The greatest z is the nearest hit. A comparison with NaN is false, so without
                // the isnan test no hit would ever be kept.
                if (std::isnan(best) || z > best) best = z;
            }
            r.z[size_t(y) * size_t(w) + size_t(x)] = best;
        }
    return r;
}

struct DepthCase {
    const char *name;
    Mesh mesh;
    int w, h;
    SceneView view;
};

} // namespace

TEST(SceneDepth, AgreesWithRayCasting) {
    // The view's numbers are yaw, pitch, roll, fov and margin. For the cube on a corner, a yaw of
    // 45 takes (-1, 1, 1) to (0, 1, 1.414), and a pitch of 35.26 takes that to (0, 0, 1.732): the
    // corner points at the viewer.
    const DepthCase cases[] = {
        {"sphere, front", sphere(16, 32), 160, 120, {}},
        {"sphere, turned", sphere(16, 32), 150, 150, {30, 40, 10, 0, -1}},
        {"cube, front", cube(1, 1, 1), 120, 100, {}},
        {"box, turned", cube(1.5, 1, 0.5), 160, 120, {30, 20, 0, 0, -1}},
        {"cube, on a corner", cube(1, 1, 1), 140, 140, {45, 35.26, 0, 0, 4}},
        {"box, rolled", cube(1.5, 1, 0.5), 120, 160, {-20, -30, 50, 0, -1}},
        {"sphere, perspective", sphere(16, 32), 140, 110, {10, 20, 0, 50, -1}},
        {"box, perspective", cube(1.5, 1, 0.5), 160, 120, {30, 20, 0, 70, -1}},
    };
    for (const DepthCase &c : cases) {
        SCOPED_TRACE(c.name);
        SceneMap map;
        ASSERT_EQ(scene_render(c.mesh, c.w, c.h, c.view, &map), SCENE_OK);
        ASSERT_EQ(map.width, c.w);
        ASSERT_EQ(map.height, c.h);
        Reference ref = reference(c.mesh, c.w, c.h, c.view);
        auto hit = [&](int x, int y) {
            return !std::isnan(ref.z[size_t(y) * size_t(c.w) + size_t(x)]);
        };
        size_t bad = 0, covered = 0;
        double span = ref.zmax - ref.zmin;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                size_t i = size_t(y) * size_t(c.w) + size_t(x);
                // A silhouette pixel: the reference's coverage changes within 1 px.
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        bool other = nx >= 0 && ny >= 0 && nx < c.w && ny < c.h && hit(nx, ny);
                        edge |= other != hit(x, y);
                    }
                // The nearest vertex is 65535, the farthest 0, and so is a miss; z = 0.5 in a
                // range of -1 to 1 gives 0.75 * 65535 = 49151.25. A model with no depth would be
                // 65535 throughout.
                double want = hit(x, y) ? (span > 0 ? (ref.z[i] - ref.zmin) / span : 1) * 65535 : 0;
                covered += hit(x, y);
                // Skipped pixels still count in the share's total, as good ones.
                if (edge) continue;
                if (std::fabs(map.z[i] - want) > 65535 / 1000.0) ++bad;
            }
        // Of the 19200 pixels of a 160 by 120 map, at most 19 may be off.
        double share = 1 - double(bad) / (double(c.w) * c.h);
        std::printf("%s: %.4f%% of pixels within 1/1000 of the depth range\n", c.name, 100 * share);
        EXPECT_GT(covered, size_t(c.w) * size_t(c.h) / 4); // the model fills the map
        EXPECT_GE(share, 0.999);
    }
}

TEST(SceneDepth, FitsTheMapLessTheMargin) {
    // The turned cube's outline touches the margin on its longer side and
    // is centred on the other.
    SceneMap map;
    // The box is 4 wide and 2 high, and the margin expected is 12: 176 / 4 = 44 pixels a unit, so
    // columns 12 to 187 and 88 rows about the middle should be covered.
    ASSERT_EQ(scene_render(cube(2, 1, 1), 200, 200, {}, &map), SCENE_OK);
    int x0 = 200, x1 = -1, y0 = 200, y1 = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (map.z[size_t(y) * 200 + size_t(x)]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                y1 = std::max(y1, y);
            }
    int m = 200 / 16;
    EXPECT_EQ(x0, m);
    EXPECT_EQ(x1, 199 - m);
    EXPECT_NEAR((y0 + y1) / 2.0, 99.5, 0.5);
    EXPECT_NEAR(y1 - y0 + 1, (200 - 2 * m) / 2, 1);
    EXPECT_EQ(map.z[100 * 200 + 100], 65535); // the front face is the nearest
}

TEST(SceneDepth, BandsOfRowsAreTheWholeMapsRows) {
    // The page's workers draw a band each: every band's rows are those of
    // the whole map, the others 0, the bands together the map.
    const Mesh ball = sphere(16, 32), box = cube(1.5, 1, 0.5);
    const struct {
        const char *name;
        const Mesh &mesh;
        SceneView view;
        int bands;
    } cases[] = {
        {"sphere in 3 bands", ball, {30, 40, 10, 0, -1}, 3},
        {"box in 7 bands, perspective", box, {30, 20, 0, 70, -1}, 7},
        {"box in 1 band, margin 0", box, {-20, -30, 50, 0, 0}, 1},
    };
    const int w = 150, h = 113;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SceneMap whole, joined;
        ASSERT_EQ(scene_render(c.mesh, w, h, c.view, &whole), SCENE_OK);
        joined.z.assign(whole.z.size(), 0);
        for (int b = 0; b < c.bands; ++b) {
            // Each band ends where the next begins, even when h does not divide evenly: 113 rows
            // in 3 bands are cut at 37 and 75.
            int y0 = b * h / c.bands, y1 = (b + 1) * h / c.bands;
            SceneMap band;
            ASSERT_EQ(scene_render_rows(c.mesh, w, h, c.view, y0, y1, &band), SCENE_OK);
            ASSERT_EQ(band.z.size(), whole.z.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    size_t i = size_t(y) * w + size_t(x);
                    if (y >= y0 && y < y1)
                        joined.z[i] = band.z[i];
                    else
                        ASSERT_EQ(band.z[i], 0) << "row " << y << " outside the band";
                }
        }
        // Equal to the last bit: the fit and the depth scale must come from the whole model, not
        // from the rows a band draws.
        EXPECT_EQ(joined.z, whole.z);
    }
}

// A margin of 5 on each side of a 10 pixel map leaves 10 - 2 * 5 = 0 pixels. Each refusal in the
// table must also leave the map empty.
TEST(SceneDepth, Refusals) {
    struct Case {
        const char *name;
        int w, h;
        SceneView view;
        int want;
    } cases[] = {
        {"no width", 0, 10, {}, SCENE_BAD_SIZE},
        {"too tall", 10, SCENE_SIZE_MAX + 1, {}, SCENE_BAD_SIZE},
        {"margin eats the map", 10, 10, {0, 0, 0, 0, 5}, SCENE_BAD_SIZE},
        {"field of view too wide", 10, 10, {0, 0, 0, 170, -1}, SCENE_BAD_VIEW},
        {"yaw not a number", 10, 10, {NAN, 0, 0, 0, -1}, SCENE_BAD_VIEW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneMap map;
        EXPECT_EQ(scene_render(cube(1, 1, 1), c.w, c.h, c.view, &map), c.want);
        EXPECT_TRUE(map.z.empty());
    }
    Mesh flat; // all in one point
    flat.xyz = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    flat.tri = {0, 1, 2};
    SceneMap map;
    // One triangle is listed, but it has no area and the model no size to fit, so it counts as
    // none.
    EXPECT_EQ(scene_render(flat, 10, 10, {}, &map), SCENE_NO_TRIANGLES);
}
