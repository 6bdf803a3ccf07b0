// The copies that shift one row's texture strip, as the synthesis makes them,
// at the speed of the copies that move something. Shared by the synthesis and
// the batch tool's yardstick in bench/floor, so the two compute one row alike.
//
// The plain loop runs six copies to the right and seven to the left for every
// depth sample and tests each against the strip's ends. Here a sample whose
// step is 0 (its copies move nothing) is left out of the pass by a selection
// without a branch, and the end tests are made only in the narrow band of
// samples where a copy can fail them: every other copy is sure to pass, or
// sure to fail. The copies still run in the plain loop's order (sample by
// sample, each sample's repeats in turn), which matters: the repeats of
// neighbouring samples overlap in the strip.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int STRIP_SIZE = 2048; // the texture strip of one row
constexpr int STEP_MAX = 42;     // the step of depth byte 255
// STRIP_MARGIN: bytes on either side of a strip that shift_strip may read
// and write back unchanged (a tested copy that fails reads up to 21 past).
constexpr int STRIP_MARGIN = 32;

// StepTable: the depth step of every byte, byte / 6, so a row needs no division.
struct StepTable {
    uint8_t op[256];
    constexpr StepTable() : op() {
        for (int i = 0; i < 256; ++i) op[i] = uint8_t(i / 6);
    }
};
inline constexpr StepTable STEPS{};

namespace strip_detail {

constexpr int HALF_MAX = STEP_MAX - STEP_MAX / 2; // the largest step - step / 2

// pick: *at = v when take, else *at as it was, without a branch: in the band
// the outcome follows the step, which may be noise.
inline void pick(uint8_t *at, uint8_t v, bool take) {
    uint8_t keep = uint8_t(take) - 1; // 0xFF to keep, 0 to take
    *at = uint8_t((v & ~keep) | (*at & keep));
}

// right_run: the right-pass copies of n samples js, of which copies 0 .. N - 1
// pass for every step and, when Band, copy N passes while j + c < limit.
template <int N, bool Band>
void right_run(uint8_t *bac, const uint8_t *ris, const uint16_t *js, int n, int g2, int h,
               int limit) {
    for (int i = 0; i < n; ++i) {
        int j = js[i], op = STEPS.op[ris[j]];
        uint8_t *p = bac + h + j + g2 - op / 2;
        for (int r = 0; r < N; ++r) p[r * g2] = p[r * g2 + op];
        if (Band) pick(p + N * g2, p[N * g2 + op], j + (op - op / 2) < limit);
    }
}

// left_run: the left-pass copies of n samples js, farthest first: when Band,
// copy N + 1 while j - c > limit; then copies N .. 0, which pass for every step.
template <int N, bool Band>
void left_run(uint8_t *bac, const uint8_t *ris, const uint16_t *js, int n, int g2, int h,
              int limit) {
    for (int i = 0; i < n; ++i) {
        int j = js[i], op = STEPS.op[ris[j]];
        uint8_t *p = bac + h + j + op / 2;
        if (Band) pick(p - (N + 1) * g2, p[-(N + 1) * g2 - op], j - (op - op / 2) > limit);
        for (int r = N; r >= 0; --r) p[-r * g2] = p[-r * g2 - op];
    }
}

using Run = void (*)(uint8_t *, const uint8_t *, const uint16_t *, int, int, int, int);
template <int... N>
inline constexpr Run RIGHT[2][7] = {{right_run<N, false>...}, {right_run<N, true>...}};
template <int... N>
inline constexpr Run LEFT[2][7] = {{left_run<N, false>...}, {left_run<N, true>...}};
// By [band][sure copies].
inline constexpr const Run (&RIGHT_RUNS)[2][7] = RIGHT<0, 1, 2, 3, 4, 5, 6>;
inline constexpr const Run (&LEFT_RUNS)[2][7] = LEFT<0, 1, 2, 3, 4, 5, 6>;

// mostly_moving: so few samples of a pass have step 0 that running their
// copies too (they copy a byte onto itself) costs less than leaving them out.
inline bool mostly_moving(int moving, int all) {
    return moving * 8 > all * 7;
}

// plain_right / plain_left: the passes one copy at a time with both tests,
// for rows where nearly every sample moves: there the tests are predicted
// well and nothing is gained by leaving samples out.
inline void plain_right(uint8_t *bac, const uint8_t *ris, int g, int g2, int h, int kraj) {
    for (int j = g / 2; j < g; ++j) {
        int op = STEPS.op[ris[j]];
        for (int r = 0; r <= 5; ++r) {
            int t = h + j + (r + 1) * g2 - op / 2;
            if (t + op < kraj) bac[t] = bac[t + op];
        }
    }
}
inline void plain_left(uint8_t *bac, const uint8_t *ris, int g, int g2, int h) {
    for (int j = g / 2; j >= 0; --j) {
        int op = STEPS.op[ris[j]];
        for (int r = 6; r >= 0; --r) {
            int t = h + j - r * g2 + op / 2;
            if (t - op > 0) bac[t] = bac[t - op];
        }
    }
}

} // namespace strip_detail

// shift_strip: the right pass, then the left pass, over strip bac (the texture
// already tiled on it, STRIP_MARGIN spare bytes on either side) for depth row ris of g samples (at
// least one byte is read, the centre sample), texture width g2 and strip index h of output column
// 0: the same strip as the plain loop leaves.
inline void shift_strip(uint8_t *bac, const uint8_t *ris, int g, int g2, int h) {
    using namespace strip_detail;
    const int kraj = g + g2 + 2 * h; // the strip's end for the right pass
    uint16_t js[STRIP_SIZE / 2 + 1]; // the samples that move something
    int n = 0;

    // Right pass: copy r of sample j, step op, writes t = h + j + (r + 1) g2 -
    // op / 2 from t + op, and only while t + op < kraj, that is while
    // j + c < right[r] with c = op - op / 2 (1 to 21). Along the pass the
    // samples fall into stretches with a fixed number of sure copies and at
    // most one copy that must be tested.
    for (int j = g / 2; j < g; ++j) {
        js[n] = uint16_t(j);
        n += ris[j] >= 6;
    }
    if (mostly_moving(n, g - g / 2)) plain_right(bac, ris, g, g2, h, kraj), n = 0;
    int right[6];
    for (int r = 0; r < 6; ++r) right[r] = kraj - h - (r + 1) * g2;
    for (int i = 0; i < n;) {
        int j = js[i], sure = 0;
        while (sure < 6 && j + HALF_MAX < right[sure]) ++sure;
        bool band = sure < 6 && j + 1 < right[sure];
        int end = g; // the stretch ends at this sample
        if (sure > 0 && right[sure - 1] - HALF_MAX < end) end = right[sure - 1] - HALF_MAX;
        if (band && right[sure] - 1 < end) end = right[sure] - 1;
        int k = i;
        while (k < n && js[k] < end) ++k;
        RIGHT_RUNS[band][sure](bac, ris, js + i, k - i, g2, h, band ? right[sure] : 0);
        i = k;
    }

    // Left pass, from the centre down, farthest repeat first: copy r writes
    // t = h + j - r g2 + op / 2 from t - op, and only while t - op > 0, that is
    // while j - c > left[r]. Copy 0 always passes.
    n = 0;
    for (int j = g / 2; j >= 0; --j) {
        js[n] = uint16_t(j);
        n += ris[j] >= 6;
    }
    if (mostly_moving(n, g / 2 + 1)) plain_left(bac, ris, g, g2, h), n = 0;
    int left[8];
    for (int r = 0; r <= 7; ++r) left[r] = r * g2 - h;
    for (int i = 0; i < n;) {
        int j = js[i], sure = 0;
        while (sure < 6 && j - HALF_MAX > left[sure + 1]) ++sure;
        bool band = sure < 6 && j - 1 > left[sure + 1];
        int end = -1; // the stretch ends at this sample
        if (sure > 0 && left[sure] + HALF_MAX > end) end = left[sure] + HALF_MAX;
        if (band && left[sure + 1] + 1 > end) end = left[sure + 1] + 1;
        int k = i;
        while (k < n && js[k] > end) ++k;
        LEFT_RUNS[band][sure](bac, ris, js + i, k - i, g2, h, band ? left[sure + 1] : 0);
        i = k;
    }
}

// tile_strip: the strip of a texture row proc of g2 bytes: 2048 / g2 whole
// copies; the last 2048 mod g2 bytes are left as they were (no output pixel
// depends on them).
inline void tile_strip(uint8_t *bac, const uint8_t *proc, int g2) {
    int whole = STRIP_SIZE / g2 * g2;
    for (int i = 0; i < g2; ++i) bac[i] = proc[i];
    // Each copy doubles what is there, so a strip takes four or five copies.
    for (int have = g2; have < whole;) {
        int n = have < whole - have ? have : whole - have;
        std::memcpy(bac + have, bac, size_t(n));
        have += n;
    }
}
