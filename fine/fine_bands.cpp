#include "fine/fine_bands.h"

#include <algorithm>
#include <atomic>
#include <thread>

int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads) {
    *pic = FinePicture();
    FineLayout lay;
    if (int res = fine_layout(map, tex, opt, &lay)) return res;
    pic->width = lay.width;
    pic->height = lay.height;
    pic->rgb.resize(size_t(lay.width) * size_t(lay.height) * 3);
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Small bands handed out in turn keep every thread busy to the end even
    // where some rows cost more than others.
    const int band = std::max(8, lay.height / (threads * 4));
    const int bands = (lay.height + band - 1) / band;
    threads = std::min(threads, bands);
    std::atomic<int> next{0};
    auto work = [&] {
        FineScratch scratch;
        for (int b; (b = next.fetch_add(1)) < bands;)
            fine_rows(map, tex, opt, lay, b * band, std::min(lay.height, (b + 1) * band),
                      pic->rgb.data(), &scratch);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto &th : pool) th.join();
    return FINE_OK;
}
