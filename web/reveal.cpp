// The page's Reveal: fine/reveal.cpp compiled for a worker, the depth hidden
// in a stereogram the browser decoded, as tavrino-convert --reveal finds it;
// and the viewing geometry of the batch tool's true sizes (fine/viewing.cpp)
// for the Studio's.
#include "fine/reveal.h"
#include "fine/fine.h"
#include "fine/viewing.h"
#include "fine/views.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

RevealResult result;         // the last reveal
std::vector<uint8_t> shaded; // its shaded relief, grey, made when asked for
std::string answer;          // the last JSON answer

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

} // namespace

extern "C" {

// reveal_buffer: n bytes for the page to fill; freed by the call it goes to.
EMSCRIPTEN_KEEPALIVE uint8_t *reveal_buffer(int n) {
    return static_cast<uint8_t *>(std::malloc(size_t(n > 0 ? n : 1)));
}

// reveal_run: reveals w x h RGBA pixels as the browser decoded them, alpha
// dropped as the batch tool drops it. The answer as JSON: {"status", "width",
// "height", "far", "near"}, status 0 when a map was found. Frees rgba.
EMSCRIPTEN_KEEPALIVE const char *reveal_run(uint8_t *rgba, int w, int h, int cross_eyed) {
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> rgb(n * 3);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + size_t(c)] = rgba[4 * i + size_t(c)];
    std::free(rgba);
    result = fine_reveal(RevealPicture{w, h, rgb.data()}, cross_eyed != 0);
    result.separation = std::vector<float>(); // the page needs the depth alone
    shaded.clear();
    answer = "{\"status\":" + std::to_string(result.status) +
             ",\"width\":" + std::to_string(result.width) +
             ",\"height\":" + std::to_string(result.height) + ",\"far\":" + number(result.far) +
             ",\"near\":" + number(result.near) + "}";
    return answer.c_str();
}

// reveal_map: the last map found, 0 far to 65535 near, width x height values.
EMSCRIPTEN_KEEPALIVE const uint16_t *reveal_map() {
    return result.depth.data();
}

// reveal_relief: the last map as a shaded relief, one grey byte a pixel.
EMSCRIPTEN_KEEPALIVE const uint8_t *reveal_relief() {
    if (shaded.empty() && !result.depth.empty())
        shaded = reveal_shaded(result.depth, result.width, result.height);
    return shaded.data();
}

// reveal_geometry: the far plane's and the nearest points' separations in
// pixels, for eyes eye_mm apart at distance_mm from a screen of dpi pixels an
// inch, the nearest points mu of TRUE_FAR_DEPTH in front of the far plane;
// and for the Studio, whose repeat is whole pixels, the far one rounded and
// the renderer's depth that puts the nearest where the geometry does. As
// JSON {"far", "near", "repeat", "depth"}.
EMSCRIPTEN_KEEPALIVE const char *reveal_geometry(double eye_mm, double distance_mm, double mu,
                                                 double dpi) {
    double far, near;
    true_separations(eye_mm, distance_mm, mu, &far, &near);
    far *= dpi / 25.4, near *= dpi / 25.4;
    const double repeat = std::max(1.0, double(std::lround(far)));
    const double depth = std::clamp(view_mu(repeat, near), FINE_DEPTH_MIN, FINE_DEPTH_MAX);
    answer = "{\"far\":" + number(far) + ",\"near\":" + number(near) +
             ",\"repeat\":" + number(repeat) + ",\"depth\":" + number(depth) + "}";
    return answer.c_str();
}

} // extern "C"
