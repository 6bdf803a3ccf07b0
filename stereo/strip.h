// The copies that shift one row's texture strip, as the synthesis makes them,
// at the speed of the copies that move something. Shared by the synthesis and
// the batch tool's yardstick in bench/floor, so the two compute one row alike.
//
// The plain loop runs six copies to the right and seven to the left for every
// depth sample and tests each against the strip's ends. Here, in a pass where
// many samples have step 0 (their copies move nothing), a branch-free
// compaction lists the other samples and only theirs are copied; and the end
// tests are made only in the narrow band of samples where a copy can fail
// them: every other copy is sure to pass, or sure to fail. The copies still
// run in the plain loop's order (sample by sample, each sample's repeats in
// turn), which matters: the repeats of neighbouring samples overlap in the
// strip.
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

// mostly_moving: so few of samples from .. to - 1 have step 0 (half at
// most) that running their copies too (a byte copied onto itself) costs less
// than compacting the others. The count has no branch, so the compiler
// vectorises it.
inline bool mostly_moving(const uint8_t *ris, int from, int to) {
    int moving = 0;
    for (int j = from; j < to; ++j) moving += ris[j] >= 6;
    return moving * 2 > to - from;
}

// right_span / left_span: as right_run and left_run, for every sample from
// j0 on to j1 (j1 not included), for rows where most samples move: there
// leaving samples out costs more than it saves (a step-0 copy puts a byte
// onto itself).
template <int N, bool Band>
void right_span(uint8_t *bac, const uint8_t *ris, int j0, int j1, int g2, int h, int limit) {
    for (int j = j0; j < j1; ++j) {
        int op = STEPS.op[ris[j]];
        uint8_t *p = bac + h + j + g2 - op / 2;
        for (int r = 0; r < N; ++r) p[r * g2] = p[r * g2 + op];
        if (Band) pick(p + N * g2, p[N * g2 + op], j + (op - op / 2) < limit);
    }
}
template <int N, bool Band>
void left_span(uint8_t *bac, const uint8_t *ris, int j0, int j1, int g2, int h, int limit) {
    for (int j = j0; j > j1; --j) {
        int op = STEPS.op[ris[j]];
        uint8_t *p = bac + h + j + op / 2;
        if (Band) pick(p - (N + 1) * g2, p[-(N + 1) * g2 - op], j - (op - op / 2) > limit);
        for (int r = N; r >= 0; --r) p[-r * g2] = p[-r * g2 - op];
    }
}

using Span = void (*)(uint8_t *, const uint8_t *, int, int, int, int, int);
template <int... N>
inline constexpr Span RIGHT_SPAN[2][7] = {{right_span<N, false>...}, {right_span<N, true>...}};
template <int... N>
inline constexpr Span LEFT_SPAN[2][7] = {{left_span<N, false>...}, {left_span<N, true>...}};
inline constexpr const Span (&RIGHT_SPANS)[2][7] = RIGHT_SPAN<0, 1, 2, 3, 4, 5, 6>;
inline constexpr const Span (&LEFT_SPANS)[2][7] = LEFT_SPAN<0, 1, 2, 3, 4, 5, 6>;

// Stretch: the samples from j on that share sure copies and a band copy.
struct Stretch {
    int sure;  // copies sure to pass
    bool band; // one more copy that passes for some steps
    int end;   // the first sample past the stretch
    int limit; // the band copy's limit
};
// right_stretch: the right-pass stretch that begins at sample j of g.
inline Stretch right_stretch(int j, int g, const int *right) {
    Stretch s{0, false, g, 0};
    while (s.sure < 6 && j + HALF_MAX < right[s.sure]) ++s.sure;
    s.band = s.sure < 6 && j + 1 < right[s.sure];
    if (s.sure > 0 && right[s.sure - 1] - HALF_MAX < s.end) s.end = right[s.sure - 1] - HALF_MAX;
    if (s.band && right[s.sure] - 1 < s.end) s.end = right[s.sure] - 1;
    s.limit = s.band ? right[s.sure] : 0;
    return s;
}
// left_stretch: the left-pass stretch that begins at sample j, going down.
inline Stretch left_stretch(int j, const int *left) {
    Stretch s{0, false, -1, 0};
    while (s.sure < 6 && j - HALF_MAX > left[s.sure + 1]) ++s.sure;
    s.band = s.sure < 6 && j - 1 > left[s.sure + 1];
    if (s.sure > 0 && left[s.sure] + HALF_MAX > s.end) s.end = left[s.sure] + HALF_MAX;
    if (s.band && left[s.sure + 1] + 1 > s.end) s.end = left[s.sure + 1] + 1;
    s.limit = s.band ? left[s.sure + 1] : 0;
    return s;
}

} // namespace strip_detail

// shift_strip: the right pass, then the left pass, over strip bac (the texture
// already tiled on it, STRIP_MARGIN spare bytes on either side) for depth row ris of g samples (at
// least one byte is read, the centre sample), texture width g2 and strip index h of output column
// 0: the same strip as the plain loop leaves.
inline void shift_strip(uint8_t *bac, const uint8_t *ris, int g, int g2, int h) {
    using namespace strip_detail;
    const int strip_end = g + g2 + 2 * h; // the strip's end for the right pass
    uint16_t js[STRIP_SIZE / 2 + 1];      // the samples that move something
    int n = 0;

    // Right pass: copy r of sample j, step op, writes t = h + j + (r + 1) g2 -
    // op / 2 from t + op, and only while t + op < strip_end, that is while
    // j + c < right[r] with c = op - op / 2 (1 to 21). Along the pass the
    // samples fall into stretches with a fixed number of sure copies and at
    // most one copy that must be tested.
    int right[6];
    for (int r = 0; r < 6; ++r) right[r] = strip_end - h - (r + 1) * g2;
    if (mostly_moving(ris, g / 2, g)) {
        for (int j = g / 2; j < g;) {
            Stretch s = right_stretch(j, g, right);
            RIGHT_SPANS[s.band][s.sure](bac, ris, j, s.end, g2, h, s.limit);
            j = s.end;
        }
    } else {
        for (int j = g / 2; j < g; ++j) {
            js[n] = uint16_t(j);
            n += ris[j] >= 6;
        }
        for (int i = 0; i < n;) {
            Stretch s = right_stretch(js[i], g, right);
            int k = i;
            while (k < n && js[k] < s.end) ++k;
            RIGHT_RUNS[s.band][s.sure](bac, ris, js + i, k - i, g2, h, s.limit);
            i = k;
        }
    }

    // Left pass, from the centre down, farthest repeat first: copy r writes
    // t = h + j - r g2 + op / 2 from t - op, and only while t - op > 0, that is
    // while j - c > left[r]. Copy 0 always passes.
    int left[8];
    for (int r = 0; r <= 7; ++r) left[r] = r * g2 - h;
    if (mostly_moving(ris, 0, g / 2 + 1)) {
        for (int j = g / 2; j >= 0;) {
            Stretch s = left_stretch(j, left);
            LEFT_SPANS[s.band][s.sure](bac, ris, j, s.end, g2, h, s.limit);
            j = s.end;
        }
    } else {
        n = 0;
        for (int j = g / 2; j >= 0; --j) {
            js[n] = uint16_t(j);
            n += ris[j] >= 6;
        }
        for (int i = 0; i < n;) {
            Stretch s = left_stretch(js[i], left);
            int k = i;
            while (k < n && js[k] > s.end) ++k;
            LEFT_RUNS[s.band][s.sure](bac, ris, js + i, k - i, g2, h, s.limit);
            i = k;
        }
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
