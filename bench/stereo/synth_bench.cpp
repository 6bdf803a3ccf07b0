// The synthesis of the largest output in-process: a 768-wide depth map over a
// 256-wide BACKGROUND, 768 rows, 1024 x 768 drawn, read back and written.
#include "shell/startup.h"
#include "stereo/strip.h"
#include "stereo/synth.h"
#include "stereo/viewer.h"
#include "tests/support/plain_shift.h"
#include "tools/bmp8.h"
#include "ui/graph.h"
#include "ui/widgets.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// write_bmp: a random 8-bit picture, random colours too.
void write_bmp(const char *name, int w, int h, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> px(size_t(w) * size_t(h));
    uint8_t pal[256][3];
    for (auto &c : pal) c[0] = uint8_t(g()), c[1] = uint8_t(g()), c[2] = uint8_t(g());
    for (uint8_t &p : px) p = uint8_t(g());
    std::vector<uint8_t> b = bmp8(w, h, px.data(), pal);
    FILE *f = std::fopen(name, "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Folder: the inputs in a folder of their own for the length of a benchmark.
struct Folder {
    std::filesystem::path home = std::filesystem::current_path(), dir;
    Folder() {
        char t[] = "/tmp/tavrino-bench-XXXXXX";
        dir = mkdtemp(t);
        std::filesystem::current_path(dir);
        write_bmp("bg.bmp", 256, 768, 1);
        write_bmp("depth.bmp", 768, 768, 2);
        initgraph(false);
    }
    ~Folder() {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
};

// depth_row: row y of a 768 x 768 depth map: a sphere (steps in a smooth
// disc, zero around it) or noise (every byte random).
void depth_row(uint8_t *ris, int y, bool noise, std::mt19937 &g) {
    for (int j = 0; j < 768; ++j) {
        double dx = (j - 384) / 307.0, dy = (y - 384) / 307.0, r = dx * dx + dy * dy;
        ris[j] = noise ? uint8_t(g()) : r < 1 ? uint8_t(255 * std::sqrt(1 - r)) : 0;
    }
}

// The row loop alone, 768 rows of the 1024 x 768 job: tiling and copies, in
// output pixels a second; arg 0 the sphere, 1 noise; tuned against plain.
template <bool Tuned> void BM_RowLoop(benchmark::State &state) {
    std::mt19937 g(5);
    std::vector<uint8_t> depth(768 * 768), tex(256 * 768);
    for (int y = 0; y < 768; ++y) depth_row(&depth[size_t(y) * 768], y, state.range(0), g);
    for (uint8_t &b : tex) b = uint8_t(g());
    uint8_t strip[STRIP_MARGIN + STRIP_SIZE + STRIP_MARGIN] = {}, *bac = strip + STRIP_MARGIN;
    for (auto _ : state)
        for (int y = 0; y < 768; ++y) {
            tile_strip(bac, &tex[size_t(y) * 256], 256);
            if (Tuned)
                shift_strip(bac, &depth[size_t(y) * 768], 768, 256, 512);
            else
                plain_shift(bac, &depth[size_t(y) * 768], 768, 256);
            benchmark::DoNotOptimize(bac);
        }
    state.SetItemsProcessed(state.iterations() * 1024 * 768); // output pixels
}
BENCHMARK_TEMPLATE(BM_RowLoop, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RowLoop, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SynthesisLargest(benchmark::State &state) {
    Folder f;
    for (auto _ : state) {
        int r = algoritm("bg.bmp", "depth.bmp");
        if (r != 0) state.SkipWithError("synthesis failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_SynthesisLargest)->Unit(benchmark::kMillisecond);

void BM_ViewerFullScreen(benchmark::State &state) {
    Folder f;
    write_bmp("full.bmp", 1024, 768, 3);
    for (auto _ : state) benchmark::DoNotOptimize(showbmp("full.bmp", 1));
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_ViewerFullScreen)->Unit(benchmark::kMillisecond);

// run: one process from the folder, waited for; its exit status.
int run(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The whole batch tool as a user runs it: start, convert, write, exit.
void BM_ConvertProcess(benchmark::State &state) {
    Folder f;
    for (auto _ : state)
        if (run({TAVRINO_CONVERT, "bg.bmp", "depth.bmp"}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_ConvertProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same job with the fewest system calls (bench/floor).
void BM_FloorProcess(benchmark::State &state) {
    Folder f;
    for (auto _ : state)
        if (run({STEREO_FLOOR, "bg.bmp", "depth.bmp"}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_FloorProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// A peer: netpbm's stereogram pipeline on the same inputs (its texture as PPM).
void BM_NetpbmPipeline(benchmark::State &state) {
    Folder f;
    if (run({"/bin/sh", "-c", "bmptopnm bg.bmp > tex.ppm 2>/dev/null"}) != 0) {
        state.SkipWithError("netpbm is missing");
        return;
    }
    const std::string pipeline = "bmptopnm depth.bmp 2>/dev/null | pamstereogram -patfile tex.ppm "
                                 "2>/dev/null | pamtopnm | ppmtobmp -bpp=8 > out.bmp 2>/dev/null";
    for (auto _ : state)
        if (run({"/bin/sh", "-c", pipeline}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_NetpbmPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interactive Convert from OK to "stereo.bmp" written, as the window
// program and the replay run it: the button drawn pressed, the screen filled,
// the synthesis; arg 0 over a sphere depth map, 1 over noise.
void BM_ConvertOkToFile(benchmark::State &state) {
    Folder f;
    if (state.range(0) == 0) {
        std::mt19937 g(5);
        std::vector<uint8_t> px(768 * 768);
        for (int y = 0; y < 768; ++y) depth_row(&px[size_t(y) * 768], y, false, g);
        uint8_t pal[256][3] = {};
        std::vector<uint8_t> b = bmp8(768, 768, px.data(), pal);
        FILE *out = std::fopen("depth.bmp", "wb");
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
    for (auto _ : state) {
        knp(649, 210, 779, 240, "OK", 1);
        graph(0);
        if (algoritm("bg.bmp", "depth.bmp") != 0) state.SkipWithError("synthesis failed");
    }
}
BENCHMARK(BM_ConvertOkToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor to compare it with: a process that copies a file of the output's size.
void BM_CopyOutputSize(benchmark::State &state) {
    Folder f;
    write_bmp("same.bmp", 1024, 768, 4);
    for (auto _ : state)
        if (run({"/bin/cp", "same.bmp", "copy.bmp"}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_CopyOutputSize)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
