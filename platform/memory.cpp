// Memory services: pages faulted in at once, and pages cleared by giving them
// back, where the system offers both (Linux); plain writes elsewhere. And the
// processors a process may use, for the workers it starts.
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

int plat_cpus() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The count of all cores ignores a pinning (taskset, a container's
    // cpuset): threads beyond the allowed ones only take turns.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>

namespace {

uintptr_t page_size() {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

void plat_prefault(void *p, long n) {
#ifdef MADV_POPULATE_WRITE
    // The system asks for whole pages; faulting in a page changes none of
    // its bytes, so the pages the block shares with its neighbours may come too.
    // A block whose first page is there already (used before) is taken as
    // there whole: walking its pages again would cost more than it saves.
    // The page asked about is the block's first whole one: the page it
    // begins in may be there for a neighbour's sake.
    uintptr_t page = page_size(), a = uintptr_t(p);
    uintptr_t from = a & ~(page - 1), to = (a + uintptr_t(n) + page - 1) & ~(page - 1);
    uintptr_t probe = (a + page - 1) & ~(page - 1);
    unsigned char there = 0;
    if (n <= 0 || probe >= to ||
        (::mincore(reinterpret_cast<void *>(probe), page, &there) == 0 && (there & 1)))
        return;
    ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p, (void)n;
#endif
}

void plat_zero(void *p, long n) {
    if (n <= 0) return;
    auto *b = static_cast<uint8_t *>(p);
    uintptr_t page = page_size(), a = uintptr_t(b);
    uintptr_t from = (a + page - 1) & ~(page - 1), to = (a + uintptr_t(n)) & ~(page - 1);
    // Whole pages of the block go back to the system, which gives them again,
    // zero, when they are next touched: a block never touched costs nothing.
    // The pages it shares with its neighbours are cleared by hand.
    if (to > from && ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) == 0) {
        std::memset(b, 0, from - a);
        std::memset(reinterpret_cast<uint8_t *>(to), 0, a + uintptr_t(n) - to);
        return;
    }
    std::memset(b, 0, size_t(n));
}

#else

void plat_prefault(void *, long) {}

void plat_zero(void *p, long n) {
    if (n > 0) std::memset(p, 0, size_t(n));
}

#endif
