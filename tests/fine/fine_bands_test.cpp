// The fine renderer's bands: how fine_render shares them out and hands them
// to a writer, checked against the picture drawn whole on one thread.
#include "fine/fine.h"
#include "fine/fine_bands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <vector>

namespace {

struct Job {
    std::vector<uint16_t> z;
    std::vector<uint8_t> rgb;
    FineDepth map;
    FineTexture tex;
    FineOptions opt;
    Job() {
        const int w = 211, h = 37, tw = 64, th = 11;
        std::mt19937 g(5);
        z.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) // a ramp with a near block on it
                z[size_t(y) * w + x] = uint16_t(x > 80 && x < 140 && y > 9 ? 60000 : x * 200);
        rgb.resize(size_t(tw) * th * 3);
        for (auto &v : rgb) v = uint8_t(g());
        map = {w, h, z.data()};
        tex = {tw, th, rgb.data()};
        opt.guides = true; // the strip's rows come in bands too
    }
};

// A writer that copies what each band brings into a picture of its own, and
// counts how often each row came.
struct Collector {
    std::mutex lock;
    std::vector<uint8_t> got;
    std::vector<int> told;
    size_t stride = 0;
    void take(int y0, int y1, const uint8_t *rgb) {
        std::lock_guard<std::mutex> hold(lock);
        std::memcpy(got.data() + size_t(y0) * stride, rgb, size_t(y1 - y0) * stride);
        for (int y = y0; y < y1; ++y) ++told[size_t(y)];
    }
};

// Without the whole picture kept, every band still reaches the writer once,
// with its own rows, whatever the threads and the band height; with it kept,
// the bands told are the picture's own rows.
TEST(FineBands, EveryBandReachesTheWriterOnceWithItsRows) {
    Job job;
    FinePicture whole;
    ASSERT_EQ(fine_render(job.map, job.tex, job.opt, &whole, 1), FINE_OK);
    struct {
        int threads, band_rows;
        bool keep;
    } cases[] = {{1, 0, false}, {3, 1, false}, {4, 5, false}, {16, 7, false}, {3, 4, true}};
    for (const auto &c : cases) {
        Collector col;
        col.stride = size_t(whole.width) * 3;
        col.got.assign(whole.rgb.size(), 0);
        col.told.assign(size_t(whole.height), 0);
        FineFlow flow;
        flow.band_rows = c.band_rows;
        flow.keep = c.keep;
        flow.done = [&col](int y0, int y1, const uint8_t *rgb) { col.take(y0, y1, rgb); };
        FinePicture pic;
        ASSERT_EQ(fine_render(job.map, job.tex, job.opt, &pic, c.threads, flow), FINE_OK);
        EXPECT_EQ(pic.width, whole.width);
        EXPECT_EQ(pic.height, whole.height);
        EXPECT_EQ(pic.rgb.empty(), !c.keep) << c.threads << " " << c.band_rows;
        if (c.keep) {
            EXPECT_EQ(pic.rgb, whole.rgb);
        }
        EXPECT_EQ(whole.rgb, col.got) << c.threads << " " << c.band_rows;
        EXPECT_EQ(col.told, std::vector<int>(size_t(whole.height), 1));
    }
}

// A writer that finds no memory for a band has it drawn and told again; one
// that never finds any ends the job as out of memory.
TEST(FineBands, AWriterWithoutMemoryHasTheBandAgain) {
    Job job;
    FinePicture whole;
    ASSERT_EQ(fine_render(job.map, job.tex, job.opt, &whole, 1), FINE_OK);
    for (int threads : {1, 4}) {
        Collector col;
        col.stride = size_t(whole.width) * 3;
        col.got.assign(whole.rgb.size(), 0);
        col.told.assign(size_t(whole.height), 0);
        int refusals = 0;
        FineFlow flow;
        flow.band_rows = 4;
        flow.keep = false;
        flow.done = [&](int y0, int y1, const uint8_t *rgb) {
            {
                std::lock_guard<std::mutex> hold(col.lock);
                if (y0 == 8 && refusals++ == 0) throw std::bad_alloc();
            }
            col.take(y0, y1, rgb);
        };
        FinePicture pic;
        ASSERT_EQ(fine_render(job.map, job.tex, job.opt, &pic, threads, flow), FINE_OK);
        EXPECT_EQ(refusals, 2) << threads;
        EXPECT_EQ(whole.rgb, col.got) << threads;
        EXPECT_EQ(col.told, std::vector<int>(size_t(whole.height), 1)) << threads;

        flow.done = [](int y0, int, const uint8_t *) {
            if (y0 == 8) throw std::bad_alloc();
        };
        EXPECT_EQ(fine_render(job.map, job.tex, job.opt, &pic, threads, flow), FINE_NO_MEMORY);
        EXPECT_EQ(pic.width, 0);
        EXPECT_TRUE(pic.rgb.empty());
    }
}

} // namespace
