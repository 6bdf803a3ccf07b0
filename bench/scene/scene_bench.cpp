// Making a scene is never the slow part: a sphere of 100,000 triangles drawn
// into a 1920 x 1080 depth map, against the fine render of that map over
// random dots, each on one thread. The ratio is printed at the end.
#include "fine/fine_bands.h"
#include "scene/render.h"
#include "tests/support/sphere.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int W = 1920, H = 1080;

const Mesh &model() {
    static const Mesh m = sphere(224, 224);
    return m;
}

double scene_ms = 0, fine_ms = 0; // each benchmark's time an iteration

void BM_SceneDepth(benchmark::State &state) {
    SceneMap map;
    SceneView view;
    view.yaw = 30;
    view.pitch = 20;
    for (auto _ : state) {
        if (scene_render(model(), W, H, view, &map) != SCENE_OK) state.SkipWithError("refused");
        benchmark::DoNotOptimize(map.z.data());
    }
    state.counters["triangles"] = double(model().triangles());
}

void BM_FineRender(benchmark::State &state) {
    SceneMap map;
    SceneView view;
    view.yaw = 30;
    view.pitch = 20;
    scene_render(model(), W, H, view, &map);
    int tw = fine_dots_width(W);
    std::vector<uint8_t> dots = fine_dots(1, tw, H);
    FineDepth depth{W, H, map.z.data()};
    FineTexture tex{tw, H, dots.data()};
    FinePicture pic;
    for (auto _ : state) {
        if (fine_render(depth, tex, FineOptions(), &pic, 1) != FINE_OK)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(pic.rgb.data());
    }
}

// The ratio, from each benchmark's own mean time.
class Ratio : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            double ms = r.GetAdjustedRealTime(); // both run in milliseconds
            if (r.benchmark_name().rfind("BM_SceneDepth", 0) == 0) scene_ms = ms;
            if (r.benchmark_name().rfind("BM_FineRender", 0) == 0) fine_ms = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_SceneDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FineRender)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (scene_ms > 0 && fine_ms > 0)
        std::printf("scene depth / fine render: %.3f (%.1f ms against %.1f ms)\n",
                    scene_ms / fine_ms, scene_ms, fine_ms);
    return 0;
}
