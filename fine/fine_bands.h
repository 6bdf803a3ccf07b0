// The fine renderer over a whole picture, its rows shared out among threads.
// A front end without threads calls fine_rows itself instead.
#pragma once

#include "fine/fine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

// FineUnset: an allocator whose elements begin unset, so that a picture's
// bytes are first written by the worker that draws their rows (its own page
// faults, on its own processor) rather than cleared by one thread before.
template <class T> struct FineUnset : std::allocator<T> {
    template <class U> struct rebind { using other = FineUnset<U>; };
    FineUnset() = default;
    template <class U> FineUnset(const FineUnset<U> &) {}
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

// FinePixels: a picture's bytes.
using FinePixels = std::vector<uint8_t, FineUnset<uint8_t>>;
// The same bytes as a plain vector holds.
inline bool operator==(const FinePixels &a, const std::vector<uint8_t> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// FinePicture: a true-colour picture, rows top first, red, green, blue.
struct FinePicture {
    int width = 0, height = 0;
    FinePixels rgb;
};

// FineBandDone: told on the thread that drew them, as soon as it has, that
// rows y0 .. y1 - 1 are drawn, at rgb (row y0's first byte, lay.width * 3
// bytes a row): a writer can take them there while they are still in that
// processor's cache. It throws std::bad_alloc when it finds no memory for
// them; the band is then drawn and told again later, once.
using FineBandDone = std::function<void(int y0, int y1, const uint8_t *rgb)>;

// FineFlow: how fine_render hands out its bands and what it keeps of them.
struct FineFlow {
    int band_rows = 0; // rows a band (0: as many as spread the work well)
    FineBandDone done; // told of each band when it is drawn
    // false: no whole picture is kept (pic gets its sizes only), and each
    // band's rows live only until done returns, in room its thread reuses:
    // a writer that takes every band there spares the picture's memory.
    bool keep = true;
    // Where the map is still being read: how many of its rows are in so far
    // (told with notify_all as it grows), and each band waits for its own;
    // below 0, the map cannot be read whole, and no band is drawn from then
    // on (the picture is then unfinished, and the call FINE_OK).
    const std::atomic<int> *map_rows = nullptr;
};

// fine_render: the whole stereogram into pic; threads 0 means one a core,
// fewer where the system starts no more. Rows are drawn in bands of
// band_rows (0: as many as spread the work well), each told to done when
// given. FINE_OK, or, with pic left empty, fine_layout's refusal or
// FINE_NO_MEMORY when even one thread found too little memory.
int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads = 0, int band_rows = 0,
                const FineBandDone &done = {});
// The same, its bands handed out and kept as flow says.
int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads, const FineFlow &flow);
