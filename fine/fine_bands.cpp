#include "fine/fine_bands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads, int band_rows, const FineBandDone &done) {
    FineFlow flow;
    flow.band_rows = band_rows;
    flow.done = done;
    return fine_render(map, tex, opt, pic, threads, flow);
}

int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads, const FineFlow &flow) {
    *pic = FinePicture();
    FineLayout lay;
    if (int res = fine_layout(map, tex, opt, &lay)) return res;
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Small bands handed out in turn keep every thread busy to the end even
    // where some rows cost more than others.
    const int band = flow.band_rows > 0 ? flow.band_rows : std::max(8, lay.height / (threads * 4));
    const int bands = (lay.height + band - 1) / band;
    threads = std::min(threads, bands);
    const size_t stride = size_t(lay.width) * 3;
    const bool keep = flow.keep || !flow.done;
    std::atomic<int> next{0};
    // A worker whose row buffers find no memory gives its band back and
    // stops, freeing them; the calling thread draws such bands at the end.
    std::mutex given_back_lock;
    std::vector<int> given_back;
    try {
        if (keep) pic->rgb.resize(stride * size_t(lay.height));
        given_back.reserve(size_t(bands));
    } catch (const std::bad_alloc &) {
        *pic = FinePicture();
        return FINE_NO_MEMORY;
    }
    pic->width = lay.width;
    pic->height = lay.height;
    // Without the whole picture, a worker's band goes into its own room,
    // which fine_rows addresses as if it were the picture's rows y0 on.
    // ready: whether band b may be drawn, once the map rows it needs are in.
    auto ready = [&](int b) {
        if (!flow.map_rows) return true;
        const int need = std::min(lay.height, (b + 1) * band) - lay.strip;
        for (int in; (in = flow.map_rows->load(std::memory_order_acquire)) < need;) {
            if (in < 0) return false;
            flow.map_rows->wait(in, std::memory_order_acquire);
        }
        return true;
    };
    auto rows = [&](int b, FineScratch *scratch, FinePixels *room) {
        if (!ready(b)) return;
        const int y0 = b * band, y1 = std::min(lay.height, (b + 1) * band);
        uint8_t *at;
        if (keep) {
            at = pic->rgb.data() + size_t(y0) * stride;
        } else {
            room->resize(size_t(band) * stride);
            at = room->data();
        }
        fine_rows(
            map, tex, opt, lay, y0, y1,
            reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(at) - size_t(y0) * stride),
            scratch);
        if (flow.done) flow.done(y0, y1, at);
    };
    auto work = [&] {
        FineScratch scratch;
        FinePixels room;
        for (int b; (b = next.fetch_add(1)) < bands;) {
            try {
                rows(b, &scratch, &room);
            } catch (const std::bad_alloc &) {
                std::lock_guard<std::mutex> hold(given_back_lock);
                given_back.push_back(b);
                return;
            }
        }
    };
    // Fewer threads where the system starts no more (a process limit, no
    // memory for a stack): down to the calling thread alone.
    std::vector<std::thread> pool;
    try {
        pool.reserve(size_t(threads));
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    work();
    for (auto &th : pool) th.join();
    try { // and the bands no worker was left to take
        FineScratch scratch;
        FinePixels room;
        for (int b : given_back) rows(b, &scratch, &room);
        for (int b; (b = next.fetch_add(1)) < bands;) rows(b, &scratch, &room);
    } catch (const std::bad_alloc &) {
        *pic = FinePicture();
        return FINE_NO_MEMORY;
    }
    return FINE_OK;
}
