// The two costs of a frame: presenting the whole screen through the real SDL
// path (it needs a display, e.g. Xvfb), and drawing text into the screen.
#include "platform/platform.h"
#include "ui/graph.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The whole screen and the DAC changed: the worst frame there is. The back
// end presents at most 60 times a second, so each frame first waits its turn
// (untimed) and then is presented by a zero-length delay (timed).
void BM_PresentFullScreen(benchmark::State &state) {
    for (int y = 0; y < SCR_H; ++y)
        for (int x = 0; x < SCR_W; ++x) screen[y][x] = uint8_t(x ^ y);
    for (int i = 0; i < 256; ++i) asmpalette(i, i >> 2, 63 - (i >> 2), (i * 7) & 63);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(17));
        dirty = {0, 0, SCR_W - 1, SCR_H - 1};
        dac_dirty = true;
        auto t0 = std::chrono::steady_clock::now();
        plat_delay(0);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

// One 40-character line at a text size, as the dialogs draw them.
void BM_TextLine(benchmark::State &state) {
    static const char line40[] = "Depth map 320 x 240, BACKGROUND 128 wide";
    settextstyle(10, 0, int(state.range(0)));
    setcolor(15);
    for (auto _ : state) {
        outtextxy(20, 100, line40);
        benchmark::DoNotOptimize(screen[100][20]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::strlen(line40)));
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (plat_font_open() != 0) return 1;
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (display && initgraph(true) == 0)
        benchmark::RegisterBenchmark("BM_PresentFullScreen", BM_PresentFullScreen)
            ->UseManualTime()
            ->Iterations(120)
            ->Unit(benchmark::kMicrosecond);
    else
        std::printf("BM_PresentFullScreen skipped: no display (run it under Xvfb)\n");
    benchmark::RegisterBenchmark("BM_TextLine", BM_TextLine)->Arg(6)->Arg(8)->Arg(9);
    benchmark::RunSpecifiedBenchmarks();
    closegraph();
    benchmark::Shutdown();
    return 0;
}
