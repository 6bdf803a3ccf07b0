// Depth shaping: each step against its formula, on small maps.
#include "scene/shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SceneMap ramp() { // 0, 1/8 ... 1 along a row of nine
    SceneMap m{9, 1, {}};
    for (int i = 0; i < 9; ++i) m.z.push_back(uint16_t(std::lround(i * 65535 / 8.0)));
    return m;
}

} // namespace

TEST(SceneShape, StepsOnARamp) {
    struct Case {
        const char *name;
        SceneShaping s;
        double (*want)(double);
    } cases[] = {
        {"nothing", {}, [](double t) { return t; }},
        {"invert", {true, 0, 1, 1, 0}, [](double t) { return 1 - t; }},
        {"levels",
         {false, 0.25, 0.75, 1, 0},
         [](double t) { return std::clamp((t - 0.25) * 2, 0.0, 1.0); }},
        {"gamma", {false, 0, 1, 2, 0}, [](double t) { return std::sqrt(t); }},
        {"all three, in order",
         {true, 0.5, 1, 0.5, 0},
         [](double t) { return std::pow(std::clamp((1 - t - 0.5) * 2, 0.0, 1.0), 2.0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scene_shape_valid(c.s));
        SceneMap m = ramp();
        scene_shape(&m, c.s);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.z[size_t(i)], c.want(i / 8.0) * 65535, 1) << i;
    }
}

TEST(SceneShape, SmoothIsAGaussian) {
    // A spot in the middle of a far map spreads as exp(-r^2 / 2 sigma^2),
    // keeping its sum (the kernel ends at 3 sigma, which lifts the rest by
    // the 0.27% cut off); a level map stays level.
    const int n = 61;
    const double sigma = 3;
    SceneMap m{n, n, std::vector<uint16_t>(size_t(n) * n, 0)};
    m.z[size_t(30) * n + 30] = 65535;
    SceneShaping s;
    s.smooth = sigma;
    scene_shape(&m, s);
    double peak = 65535 / (2 * M_PI * sigma * sigma);
    for (auto [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, 4}, {2, 2}, {5, 3}}) {
        double want = peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        EXPECT_NEAR(m.z[size_t(30 + dy) * n + size_t(30 + dx)], want, 1 + 0.004 * want)
            << dx << "," << dy;
    }
    SceneMap level{7, 5, std::vector<uint16_t>(35, 40000)};
    scene_shape(&level, s);
    for (uint16_t z : level.z) EXPECT_NEAR(z, 40000, 1);
}

TEST(SceneShape, OutOfRange) {
    for (SceneShaping s : {SceneShaping{false, 0.5, 0.5, 1, 0}, SceneShaping{false, -0.1, 1, 1, 0},
                           SceneShaping{false, 0, 1.2, 1, 0}, SceneShaping{false, 0, 1, 0, 0},
                           SceneShaping{false, 0, 1, NAN, 0}, SceneShaping{false, 0, 1, 1, -1},
                           SceneShaping{false, 0, 1, 1, 1000}})
        EXPECT_FALSE(scene_shape_valid(s));
}
