#include "convert/phases.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// started: the run's start in microseconds since the epoch; 0 when not asked.
long long started() {
    static const long long at = [] {
        const char *v = std::getenv("TAVRINO_PHASES");
        return v ? std::atoll(v) : 0LL;
    }();
    return at;
}

} // namespace

void phase(const char *name) {
    const long long at = started();
    if (at <= 0) return;
    const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // One call, so that lines from two threads do not mix.
    std::fprintf(stderr, "phase %s %.3f\n", name, double(now - at) / 1000);
}
