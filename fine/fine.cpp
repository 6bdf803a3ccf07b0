#include "fine/fine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int fine_layout(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FineLayout *lay) {
    *lay = FineLayout();
    if (map.width <= 0 || map.height <= 0 || tex.width <= 0 || tex.height <= 0) return FINE_EMPTY;
    if (tex.width < FINE_TEXTURE_MIN) return FINE_TEXTURE_NARROW;
    if (tex.width > FINE_TEXTURE_MAX) return FINE_TEXTURE_WIDE;
    // Written so that NaN fails too.
    if (!(opt.depth >= FINE_DEPTH_MIN && opt.depth <= FINE_DEPTH_MAX)) return FINE_BAD_DEPTH;
    if (opt.oversample < 1 || opt.oversample > FINE_OVERSAMPLE_MAX) return FINE_BAD_OVERSAMPLE;
    const int t = tex.width;
    if (map.width > FINE_SIZE_MAX - t) return FINE_TOO_WIDE;
    int strip = 0;
    double radius = 0;
    if (opt.guides) {
        // Dots big enough to fuse at a glance, on a strip twice their size.
        radius = std::max(3.0, t / 20.0);
        strip = int(std::ceil(4 * radius));
    }
    if (map.height > FINE_SIZE_MAX - strip) return FINE_TOO_TALL;
    lay->width = map.width + t;
    lay->height = map.height + strip;
    lay->strip = strip;
    lay->separation = t;
    lay->map_left = t / 2; // the map centred, as the classic synthesis centres it
    if (opt.guides) {
        // One far separation apart: the texture's width, or for cross-eyed
        // viewers the separation the far plane is drawn at.
        const double far = fine_separation(opt.cross_eyed ? 1 : 0, t, opt.depth);
        lay->guide_x[0] = lay->width / 2.0 - far / 2;
        lay->guide_x[1] = lay->guide_x[0] + far;
        lay->guide_y = strip / 2.0;
        lay->guide_radius = radius;
    }
    return FINE_OK;
}

double fine_separation(double z, int t, double mu) {
    return t * 2 * (1 - mu * z) / (2 - mu * z);
}

namespace {

// guide_row: strip row y, white with the two black guide dots.
void guide_row(const FineLayout &lay, int y, uint8_t *row) {
    std::fill(row, row + size_t(lay.width) * 3, uint8_t(255));
    const double r2 = lay.guide_radius * lay.guide_radius;
    const double dy = y + 0.5 - lay.guide_y;
    for (double gx : lay.guide_x) {
        int a = std::max(0, int(std::floor(gx - lay.guide_radius)));
        int b = std::min(lay.width - 1, int(std::ceil(gx + lay.guide_radius)));
        for (int x = a; x <= b; ++x) {
            double dx = x + 0.5 - gx;
            if (dx * dx + dy * dy <= r2) std::fill(row + x * 3, row + x * 3 + 3, uint8_t(0));
        }
    }
}

// The links' data. Every row is drawn n times as wide (n the oversample
// factor) and averaged down: sub-sample X, of wide = n * width, stands at
// output column (X + 0.5) / n - 0.5. A row's steps fill these arrays, one
// entry a sub-sample, each step from the ones before it:
// - depth: the surface's depth at X, 0 far to 1 near, linear between map
//   samples but not across a step (a jump of more than STEP_MAX);
// - half: half the separation that depth asks for, in sub-samples: the
//   surface point at X shows to the right eye at X + half and to the left
//   eye at X - half (the texels one sub-sample spans there follow from it);
// - both: whether both eyes see the point at X, or the surface rises above
//   the ray towards one of them;
// - by_right, by_left: of the points both eyes see, the one that the right
//   (left) eye sees at X: its partner, the fractional sub-sample where the
//   other eye sees it, and its depth; and the same of the nearest point
//   there that the other eye cannot see. A sub-sample shows what its
//   partner shows: that is the link;
// - coord: the texture coordinate shown at X, in texels, settled from the
//   middle outwards along the links, one texture width from its partner's;
// - taps: the first of the four texels that coord reads in the softened
//   texture row, and how far past it coord lies, which picks their
//   Catmull-Rom weights, in one number (see tap_of, phase_of).
// All of them follow from the map row alone (and over dots at one sub-sample
// a pixel, from its number too: see Links): a map row equal to the one
// before keeps them, and only its colours are drawn again.

// Neighbouring samples further apart than this are two surfaces, not one
// steep one: no slope is drawn between them.
constexpr int STEP_MAX = FINE_NEAR / 8;
constexpr float INV_NEAR = 1.0f / FINE_NEAR;
// How far a step must rise over a ray to hide the point behind it.
constexpr float GRAZE = float(STEP_MAX) * INV_NEAR;

// WIDER: a loop that vectorizes also built for AVX2 where GCC builds for
// x86-64, and picked at start-up on CPUs that have it. Twice the lanes, the
// same operations on each (AVX2 brings no fused multiply-add), so every CPU
// draws the same picture, as does the page's WebAssembly build.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define WIDER __attribute__((target_clones("avx2", "default")))
#else
#define WIDER
#endif

// RowJob: what every row of a job shares.
struct RowJob {
    int n = 0;               // sub-samples a pixel
    int width = 0, wide = 0; // output pixels and sub-samples a row
    int t = 0;               // texture width, the far separation
    double mu = 0;           // depth factor
    bool cross_eyed = false;
    int inside_from = 0, inside_to = 0; // the sub-samples over the map
    int mid = 0;                        // the middle sub-sample
    double mid_coord = 0;               // and its texture coordinate
    const double *rounding = nullptr;   // where a whole link rounds its partner (Links)
};

// place_sub_samples: where each sub-sample falls on the map, the same in
// every row: the first sub-sample over each map column (start, map_width + 1
// of them, the last where the map ends), which the columns' sub-samples
// follow; and how far each lies towards the next column; and the run of
// sub-samples over the map. Outside it the map is far.
void place_sub_samples(const FineLayout &lay, int map_width, RowJob *job, int32_t *start,
                       float *frac) {
    const int n = job->n, wide = job->wide;
    int from = wide, to = 0, last = -1;
    for (int X = 0; X < wide; ++X) {
        double d = (X + 0.5) / n - 0.5 - lay.map_left;
        int i = -1;
        double f = 0;
        if (d < -0.5 || d >= map_width - 0.5)
            i = -1;
        else if (d <= 0)
            i = 0;
        else if (d >= map_width - 1)
            i = map_width - 1;
        else
            i = int(d), f = d - i;
        frac[X] = float(f);
        if (i < 0) continue;
        from = std::min(from, X);
        to = X + 1;
        // Columns rise one at a time, from the first.
        while (last < i) start[++last] = X;
    }
    if (from >= to) from = to = 0;
    while (last < map_width) start[++last] = to;
    job->inside_from = from;
    job->inside_to = to;
}

// depth_row: the depth at every sub-sample of one map row; gives a bound
// on the row's nearest: the nearest map sample, which no depth between two
// samples passes. Each map sample is read once, with the jump to the next
// and whether that jump is a step, and drawn over its column's sub-samples,
// N of them but at the map's ends: a loop of known length.
template <int N>
WIDER float depth_row(const RowJob &job, const uint16_t *__restrict map_row, int map_width,
                      const int32_t *__restrict start, const float *__restrict frac,
                      float *__restrict depth) {
    int top = 0;
    std::fill(depth, depth + job.inside_from, 0.0f);
    std::fill(depth + job.inside_to, depth + job.wide, 0.0f);
    for (int i = 0; i < map_width; ++i) {
        const int z0 = map_row[i], next = i + 1 < map_width ? map_row[i + 1] - z0 : 0;
        top = std::max(top, z0);
        const float level = float(z0), jump = float(next);
        const bool step = std::abs(next) > STEP_MAX;
        const int X0 = start[i], count = start[i + 1] - X0;
        float *const d = depth + X0;
        const float *const f0 = frac + X0;
        if (count == N) [[likely]] {
            for (int k = 0; k < N; ++k) {
                const float f = step ? (f0[k] < 0.5f ? 0.0f : 1.0f) : f0[k];
                d[k] = (level + f * jump) * INV_NEAR;
            }
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const float f = step ? (f0[k] < 0.5f ? 0.0f : 1.0f) : f0[k];
            d[k] = (level + f * jump) * INV_NEAR;
        }
    }
    return float(top) * INV_NEAR;
}

using DepthRow = float (*)(const RowJob &, const uint16_t *, int, const int32_t *, const float *,
                           float *);
// depth_row for each oversample factor.
constexpr DepthRow DEPTH_ROWS[FINE_OVERSAMPLE_MAX] = {depth_row<1>, depth_row<2>, depth_row<3>,
                                                      depth_row<4>, depth_row<5>, depth_row<6>,
                                                      depth_row<7>, depth_row<8>};

// half_separations: half the separation at each sub-sample, in
// sub-samples.
WIDER void half_separations(const RowJob &job, const float *__restrict depth,
                            float *__restrict half) {
    // Floats: half is at most n t / 2 sub-samples, which they hold to a
    // thousandth of a sub-sample even at the widest texture and finest step.
    const float scale = float(job.n * job.t), mu = float(job.mu);
    // Cross-eyed viewers see near as far: the depth turned over.
    const float flip = job.cross_eyed ? 1 : 0, sign = job.cross_eyed ? -1 : 1;
    for (int X = 0; X < job.wide; ++X) {
        const float zs = flip + sign * depth[X];
        half[X] = scale * (1 - mu * zs) / (2 - mu * zs);
    }
}

// widen_right, widen_left: one step of the reach bounds below. Where in
// holds, at each sub-sample, how high the surface reaches over a ray to that
// side within the next s sub-samples, out holds it within the next 2 s: the
// higher of in here and in s sub-samples on, lowered by the rays' climb over
// them (drop).
WIDER void widen_right(const float *__restrict in, float *__restrict out, int wide, int s,
                       float drop) {
    const int split = std::max(0, wide - s);
    for (int X = 0; X < split; ++X) out[X] = std::max(in[X], in[X + s] - drop);
    for (int X = split; X < wide; ++X) out[X] = in[X];
}

WIDER void widen_left(const float *__restrict in, float *__restrict out, int wide, int s,
                      float drop) {
    const int split = std::min(s, wide);
    for (int X = 0; X < split; ++X) out[X] = in[X];
    for (int X = split; X < wide; ++X) out[X] = std::max(in[X], in[X - s] - drop);
}

// The reach bounds are worked out by other roundings than the exact test's,
// so they are raised a little: a point they pass as seen is seen.
constexpr float REACH_MARGIN = 1e-4f;

// may_hide: whether the surface may rise over a ray from X to either side,
// as the bounds tell: 1 where the exact test must decide. Without branches,
// so that the loop vectorizes.
WIDER void may_hide(const float *__restrict depth, const float *__restrict right,
                    const float *__restrict left, int wide, float slow, uint8_t *__restrict both) {
    const float lift = GRAZE - REACH_MARGIN;
    // Nothing lies beyond either end.
    both[0] = !(std::max(right[1] - slow, -1.0f) >= depth[0] + lift);
    for (int X = 1; X < wide - 1; ++X)
        both[X] = !(std::max(right[X + 1] - slow, left[X - 1] - slow) >= depth[X] + lift);
    both[wide - 1] = !(std::max(-1.0f, left[wide - 2] - slow) >= depth[wide - 1] + lift);
}

// rises_faster: whether the surface anywhere rises or falls from one
// sub-sample to the next by more than climb.
WIDER bool rises_faster(const float *__restrict depth, int wide, float climb) {
    int faster = 0;
    for (int X = 0; X + 1 < wide; ++X) faster |= std::fabs(depth[X + 1] - depth[X]) > climb;
    return faster;
}

// visibility: hidden-surface removal. Follow the rays from each point
// towards both eyes; where the surface rises above either ray, one eye
// cannot see the point. The rays climb by (2 - mu z) / (mu t) depth a
// pixel; past the row's nearest point nothing can block them. A ray that
// only grazes a step (passes less than GRAZE below its top) still sees: the
// points it leaves linked keep the far side of a step whole up to the edge,
// which a decoder finds far more cleanly.
void visibility(const RowJob &job, const float *depth, float nearest, float *reach, uint8_t *both) {
    const int wide = job.wide;
    const double mu = job.mu;
    // A quick bound for the test: with the slowest climb any ray can have,
    // how high the surface reaches over a ray from X towards either side,
    // over windows that double in width until the ray has climbed past the
    // nearest point. Where that stays below the point, the point is seen.
    const float slow = float((2 - mu) / (mu * job.t * job.n));
    // A surface that nowhere rises faster than the slowest ray hides
    // nothing: a smooth one, most often.
    if (!rises_faster(depth, wide, slow)) {
        std::fill(both, both + wide, uint8_t(1));
        return;
    }
    const float *right = depth, *left = depth;
    // Two bounds to each side in reach, the last step's and the next one's.
    float *const ends[4] = {reach, reach + wide, reach + 2 * size_t(wide),
                            reach + 3 * size_t(wide)};
    int turn = 0;
    for (int s = 1; s < wide && float(s) * slow <= nearest; s *= 2, turn ^= 1) {
        const float drop = float(s) * slow;
        widen_right(right, ends[turn], wide, s, drop);
        widen_left(left, ends[2 + turn], wide, s, drop);
        right = ends[turn], left = ends[2 + turn];
    }
    may_hide(depth, right, left, wide, slow, both);
    for (int X = 0; X < wide; ++X) {
        if (both[X]) [[likely]]
            continue;
        const double zx = depth[X];
        bool visible = true;
        const double climb = (2 - mu * zx) / (mu * job.t * job.n);
        for (int k = 1;; ++k) {
            const double zt = zx + k * climb + GRAZE;
            if (zt > nearest) break;
            const int a = X - k, b = X + k;
            if ((a >= 0 && depth[a] >= zt) || (b < wide && depth[b] >= zt)) {
                visible = false;
                break;
            }
            if (a < 0 && b >= wide) break;
        }
        both[X] = visible;
    }
}

// SightSpans: sight's buffers for a block of the spans between neighbouring
// points (SPAN_BLOCK of them): where each span starts and ends, and what it
// shows at its first sub-sample, the one most spans cover alone (kind:
// SPAN_NONE where it shows nothing, else whether that sub-sample is nearer Y
// or Y + 1, whose visibility it takes; run: for a span that shows its one
// sub-sample alone, where that lies from Y, else SPAN_NO_RUN, so that spans
// that follow on one sub-sample each are told by one compare).
struct SightSpans {
    float *inv_span, *first_z, *first_link;
    int32_t *from, *to, *kind, *run;
    uint8_t *run_ends; // 1 where the next span's run differs, and past the block
};

enum : int32_t { SPAN_NONE, SPAN_NEAR_Y, SPAN_NEAR_NEXT };
constexpr int32_t SPAN_NO_RUN = INT32_MIN;

// The spans sight works out at a time: their rows take about 14 KB.
constexpr int SPAN_BLOCK = 512;
// run_ends reaches this far past a block, so that it is read a word at a
// time.
constexpr int RUN_ENDS_PAST = 8;

// measure_spans: sight's spans from sub-sample Y to Y + 1, Y = first ..
// last - 1, for the eye on the side sign (+1 right, -1 left), wanted from
// from_x to to_x - 1; span Y written at Y - first. Apart from sight, so that
// the compiler knows that these rows do not overlap, and vectorizes the loop.
WIDER void measure_spans(const float *__restrict depth, const float *__restrict half, float sign,
                         int first, int last, int from_x, int to_x, float *__restrict inv_span,
                         float *__restrict first_z, float *__restrict first_link,
                         int32_t *__restrict span_from, int32_t *__restrict span_to,
                         int32_t *__restrict kind, int32_t *__restrict run) {
    for (int Y = first; Y < last; ++Y) {
        const int i = Y - first;
        const float a = sign * half[Y], b = 1 + sign * half[Y + 1];
        const float inv = 1 / (b - a);
        inv_span[i] = inv;
        // From ceil(Y + a) to floor(Y + b): the last point before a step
        // shows too. Both by truncation, put right below zero.
        const int whole_a = int(a), whole_b = int(b);
        const int from = std::max(from_x, Y + whole_a + int(a > float(whole_a)));
        const int folds = -int(!(b > a)), to_b = Y + whole_b - int(b < float(whole_b));
        const int to = std::min(to_x - 1, (to_b & ~folds) | (-2 & folds));
        span_from[i] = from;
        span_to[i] = to;
        const float z0 = depth[Y], dz = depth[Y + 1] - z0, da = sign * half[Y + 1] - a;
        const float f = (float(from - Y) - a) * inv;
        first_z[i] = z0 + f * dz;
        first_link[i] = 2 * (a + f * da);
        // A step, not a slope, shows nothing. As arithmetic: no branch in
        // the loop.
        const int shows = (from <= to) & (std::fabs(dz) <= GRAZE);
        kind[i] = shows * (SPAN_NEAR_NEXT - int(f < 0.5f));
        run[i] = (shows & (from == to)) ? from - Y : SPAN_NO_RUN;
    }
}

// mark_run_ends: where a run of spans ends, count spans from run: 1 where
// the next span's run is another, and at the last and past it.
WIDER void mark_run_ends(const int32_t *__restrict run, int count, uint8_t *__restrict ends) {
    for (int i = 0; i + 1 < count; ++i) ends[i] = run[i + 1] != run[i];
    std::fill(ends + std::max(0, count - 1), ends + count + RUN_ENDS_PAST, uint8_t(1));
}

// next_run_end: the first i on whose run_ends is 1; read eight at a time.
inline int next_run_end(const uint8_t *ends, int i) {
    for (;; i += 8) {
        uint64_t word;
        std::memcpy(&word, ends + i, sizeof word);
        if (word) break;
    }
    while (!ends[i]) ++i;
    return i;
}

// Sightings: a FineSighting for each sub-sample, each of its values a row
// of its own, so that loops over sub-samples read and write them as vectors.
struct Sightings {
    float *link, *z, *hidden_link, *hidden_z;
    FineSighting at(int X) const { return {link[X], z[X], hidden_link[X], hidden_z[X]}; }
};

// show_firsts: sight's spans Y = 0 .. count - 1 (from those given), each
// covering only its first sub-sample, X = Y (from those given): what they
// show there. Spans that follow on so, one sub-sample each, meet no other of
// them, and may be shown side by side, without branches.
WIDER void show_firsts(int count, const int32_t *__restrict kind, const uint8_t *__restrict both,
                       const float *__restrict first_z, const float *__restrict first_link,
                       float *__restrict link, float *__restrict z, float *__restrict hidden_link,
                       float *__restrict hidden_z) {
    // As arithmetic on whole numbers, which GCC turns into selects.
    for (int i = 0; i < count; ++i) {
        const int next = kind[i] - SPAN_NEAR_Y,
                  seen = (both[i] & (next ^ 1)) | (both[i + 1] & next);
        const float zs = first_z[i], ls = first_link[i];
        const float z0 = z[i], h0 = hidden_z[i], l0 = link[i], hl0 = hidden_link[i];
        const int nearer = seen & int(zs > z0), hidden_nearer = (seen ^ 1) & int(zs > h0);
        z[i] = nearer ? zs : z0;
        link[i] = nearer ? ls : l0;
        hidden_z[i] = hidden_nearer ? zs : h0;
        hidden_link[i] = hidden_nearer ? ls : hl0;
    }
}

// clear_sightings: no point seen at the sub-samples from .. to - 1, in one
// pass that vectorizes.
WIDER void clear_sightings(Sightings out, int from, int to) {
    float *__restrict link = out.link, *__restrict z = out.z,
                      *__restrict hidden_link = out.hidden_link,
                      *__restrict hidden_z = out.hidden_z;
    for (int X = from; X < to; ++X) link[X] = 0, z[X] = -1, hidden_link[X] = 0, hidden_z[X] = -1;
}

// sight: for one eye, the surface point each sub-sample sees that the other
// eye sees too. The point at sub-sample Y (fractions between neighbours that
// are not a step) shows at Y + side * half(Y) to this eye and at
// Y - side * half(Y) to the other; of the points that show at a sub-sample,
// the nearest wins, the first of equals. Points the other eye cannot see are
// noted apart. Only the sub-samples from..to - 1 are wanted: the points that
// show there lie at most reach sub-samples away. Positions are worked out
// from Y, whose offsets are small, so that floats keep them exact enough on
// any width.
void sight(const float *__restrict depth, const float *__restrict half,
           const uint8_t *__restrict both, int wide, int side, int from_x, int to_x, int reach,
           SightSpans spans, Sightings out) {
    clear_sightings(out, from_x, to_x);
    const int first = std::max(0, from_x - (side > 0 ? reach : 0) - 2);
    const int last = std::min(wide - 1, to_x + (side > 0 ? 0 : reach) + 2);
    // What each span covers, and shows at its first sub-sample, worked out
    // apart, leaves the branches below little to do; a block of spans at a
    // time, so that they stay in the nearest cache however wide the row.
    const float sign = float(side);
    for (int base = first; base < last; base += SPAN_BLOCK) {
        const int end_block = std::min(last, base + SPAN_BLOCK);
        measure_spans(depth, half, sign, base, end_block, from_x, to_x, spans.inv_span,
                      spans.first_z, spans.first_link, spans.from, spans.to, spans.kind, spans.run);
        mark_run_ends(spans.run, end_block - base, spans.run_ends);
        // Each indexed by Y - base.
        const float *inv_span = spans.inv_span, *first_z = spans.first_z,
                    *first_link = spans.first_link;
        const int32_t *span_from = spans.from, *span_to = spans.to, *kind = spans.kind,
                      *run = spans.run;
        for (int Y = base; Y < end_block;) {
            const int i = Y - base, k = kind[i];
            if (k == SPAN_NONE) {
                ++Y;
                continue;
            }
            const int from = span_from[i], to = span_to[i], offset = run[i];
            if (offset != SPAN_NO_RUN) [[likely]] {
                // The run of spans from here that each cover one sub-sample,
                // the next one on from the last.
                const int end = next_run_end(spans.run_ends, i) + 1;
                show_firsts(end - i, kind + i, both + Y, first_z + i, first_link + i,
                            out.link + from, out.z + from, out.hidden_link + from,
                            out.hidden_z + from);
                Y = base + end;
                continue;
            }
            {
                const float zs = first_z[i];
                if (both[Y + k - SPAN_NEAR_Y]) {
                    if (zs > out.z[from]) out.link[from] = first_link[i], out.z[from] = zs;
                } else if (zs > out.hidden_z[from]) {
                    out.hidden_link[from] = first_link[i], out.hidden_z[from] = zs;
                }
            }
            const float z0 = depth[Y], dz = depth[Y + 1] - z0;
            const float a = sign * half[Y], inv = inv_span[i], da = sign * half[Y + 1] - a;
            const bool seen0 = both[Y], seen1 = both[Y + 1];
            for (int X = from + 1; X <= to; ++X) {
                const float f = (float(X - Y) - a) * inv;
                const float zs = z0 + f * dz;
                if (!(f < 0.5f ? seen0 : seen1)) {
                    if (zs > out.hidden_z[X])
                        out.hidden_link[X] = 2 * (a + f * da), out.hidden_z[X] = zs;
                    continue;
                }
                if (zs > out.z[X]) out.link[X] = 2 * (a + f * da), out.z[X] = zs;
            }
            ++Y;
        }
    }
}

// Settled: the run of sub-samples, lo .. hi, whose texture coordinates are
// settled. They are settled from the middle outwards, one on each side in
// turn, so that run is all a sub-sample needs to know of them.
struct Settled {
    int lo, hi;
    bool has(int X) const { return X >= lo && X <= hi; }
};

// coordinate_at: the texture coordinate at fractional sub-sample p, between
// its two neighbours where both are settled; the nearer one alone where they
// lie more than 1.5 texels apart (a break in the surface, not a slope).
// False where neither is settled.
inline bool coordinate_at(const double *coord, Settled done, int wide, double p, double *at) {
    if (!(p >= -1) || p >= wide) return false;
    const int a = p < 0 ? -1 : int(p);
    const bool left_done = done.has(a), right_done = done.has(a + 1);
    const double f = p - a;
    if (left_done && right_done) {
        if (std::fabs(coord[a + 1] - coord[a]) > 1.5)
            *at = f < 0.5 ? coord[a] : coord[a + 1];
        else
            *at = coord[a] + f * (coord[a + 1] - coord[a]);
        return true;
    }
    if (!left_done && !right_done) return false;
    *at = left_done ? coord[a] : coord[a + 1];
    return true;
}

// texture_coordinates: the texture coordinate (texels, not wrapped) of every
// sub-sample, settled from the middle outwards, so that it runs on along the
// links and jumps only where the surface breaks:
// - a sub-sample whose partner (where the other eye sees its surface point)
//   lies nearer the middle takes the partner's coordinate, one texture width
//   further out (with one sub-sample a pixel, the partner rounded to a
//   whole pixel: see Links);
// - any other sub-sample that sees a surface point is a root, and goes on
//   from its inner neighbour by the texels a sub-sample spans there;
// - a sub-sample that sees only a point the other eye cannot see (beside a
//   step) is linked as if nothing hid it: so the surface behind runs on over
//   it at its own separation, where anything else (the nearer surface's
//   texture, or texture unrelated to both) decodes as a false depth;
// - a sub-sample that sees no point at all (where the view passes the side
//   of a step) goes on from its inner neighbour, the nearer surface's edge,
//   which a decoder reads as that edge.
// A point that one eye cannot see is linked a tenth of a texel off: its two
// images then match all but exactly, while every copy the link makes
// further on (one separation of the nearer surface beside it) matches a
// little worse than the true links there, so that a decoder finds the far
// plane and not an echo of the nearer surface.
constexpr double HIDDEN_AHEAD = 0.1;

// Links: how a partner's coordinate is read. With one sub-sample a pixel a
// link copies a whole pixel (WHOLE): over random dots no colour read between
// two dots matches either, and a squeezed copy of a smooth texture shows
// best so too. Rounded alike everywhere, a sloping surface's separations
// fall into whole-pixel terraces, which a smooth texture hides but dots
// show: over dots (DOTS) the partner is rounded with a dither that differs
// from pixel to pixel and row to row, so that over a few pixels the
// separations average to the true one. Not within a texture width of a step,
// where a decoder (and an eye) matches the far side more surely at the
// terraces' one separation. (Dithered over a smooth texture, the copies turn
// jagged.)
enum Links { FRACTIONAL, WHOLE, DOTS };

inline double dither(int X, int y) {
    // An even spread over both directions: the plastic number's sequence.
    const double v = X * 0.7548776662466927 + y * 0.5698402909980532;
    return v - std::floor(v) - 0.5;
}

// rate: the texels a sub-sample spans at X, where half the separation is
// half[X]; worked out where a coordinate needs it, which few do, rather
// than kept for every sub-sample.
inline float rate(const RowJob &job, const float *half, int X) {
    return float(job.t) / (2 * half[X]);
}

// step_on: the coordinate of sub-sample X on the Side of the middle that
// goes on from its inner neighbour's, inner.
template <int Side>
inline double step_on(const RowJob &job, const float *half, int X, double inner) {
    return inner + Side * rate(job, half, X);
}

// settle: the texture coordinate of sub-sample X, on the Side (+1 right, -1
// left) of the middle, whose inner neighbour X - Side has coordinate inner
// (the middle has none). Gives the coordinate, which the next one takes as
// its inner one.
template <int Side, Links Kind>
inline double settle(const RowJob &job, const float *half, const FineSighting s, int X,
                     const double *inner, Settled done, double *coord) {
    const int wide = job.wide;
    const double from_inner = inner ? step_on<Side>(job, half, X, *inner) : job.mid_coord;
    const bool seen = s.z >= 0;
    if (!seen && s.hidden_z < 0) return coord[X] = from_inner;
    double at;
    const double sighted = X - double(seen ? s.link : s.hidden_link);
    const bool nearer = std::fabs(sighted + 0.5 - wide * 0.5) < std::fabs(X + 0.5 - wide * 0.5);
    const double partner =
        Kind != FRACTIONAL && sighted >= 0 ? double(int(sighted + job.rounding[X])) : sighted;
    const double ahead = seen ? job.t : job.t + HIDDEN_AHEAD;
    return coord[X] = nearer && coordinate_at(coord, done, wide, partner, &at) ? at + Side * ahead
                                                                               : from_inner;
}

// linked_coordinate: settle's link for sub-sample X on the Side of the
// middle, with the sub-samples in done settled: whether it takes its
// partner's coordinate, and which (value). Sub-samples may be worked out
// ahead of their turn, with only those settled that were before a whole
// block of them (done), where their turn would have had more (in_turn):
// clean is cleared where that could change the answer.
template <int Side, Links Kind>
inline bool linked_coordinate(const RowJob &job, const FineSighting &s, int X, const double *coord,
                              Settled done, Settled in_turn, bool *clean, double *value) {
    const int wide = job.wide;
    const bool seen = s.z >= 0;
    if (!seen && s.hidden_z < 0) return false;
    const double sighted = X - double(seen ? s.link : s.hidden_link);
    const bool nearer = std::fabs(sighted + 0.5 - wide * 0.5) < std::fabs(X + 0.5 - wide * 0.5);
    if (!nearer) return false;
    const double partner =
        Kind != FRACTIONAL && sighted >= 0 ? double(int(sighted + job.rounding[X])) : sighted;
    if (!(partner >= -1) || partner >= wide) return false;
    const int a = partner < 0 ? -1 : int(partner);
    if (done.has(a) != in_turn.has(a) || done.has(a + 1) != in_turn.has(a + 1)) *clean = false;
    double at;
    if (!coordinate_at(coord, done, wide, partner, &at)) return false;
    const double ahead = seen ? job.t : job.t + HIDDEN_AHEAD;
    *value = at + Side * ahead;
    return true;
}

// choose: yes where which holds, else no, as a mask on their bits, so that
// GCC sees no arithmetic that a condition guards and vectorizes the loop.
inline double choose(bool which, double yes, double no) {
    uint64_t y, n;
    std::memcpy(&y, &yes, sizeof y);
    std::memcpy(&n, &no, sizeof n);
    const uint64_t mask = -uint64_t(which), bits = (y & mask) | (n & ~mask);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// quick_links: for the sub-samples from .. to - 1, whether each sees a
// point both eyes see whose partner lies nearer the middle between two
// neighbours inside the settled run lo .. hi (quick), and if so the
// coordinate it takes, as settle works it out (value), both counted from
// from; gives how many are quick. Without branches, so that the loop
// vectorizes.
template <bool Whole>
WIDER int quick_links(int from, int to, const float *__restrict link,
                      const double *__restrict rounding, const float *__restrict z,
                      const double *__restrict coord, int lo, int hi, double centre, double ahead,
                      int32_t *__restrict quick, double *__restrict value) {
    int quick_ones = 0;
    for (int X = from; X < to; ++X) {
        const double sighted = X - double(link[X]);
        const double partner = Whole ? double(int(sighted + rounding[X])) : sighted;
        const int a = int(partner);
        const int ok = (z[X] >= 0) & (sighted >= 0) & (partner >= 0) & (a >= lo) & (a < hi) &
                       (std::fabs(sighted + 0.5 - centre) < std::fabs(X + 0.5 - centre));
        const int i = ok ? a : lo;
        const double c0 = coord[i], c1 = coord[i + 1];
        const double f = partner - i, gap = c1 - c0;
        const double along = c0 + f * gap, across = choose(f < 0.5, c0, c1);
        value[X - from] = choose(std::fabs(gap) > 1.5, across, along) + ahead;
        quick[X - from] = ok;
        quick_ones += ok;
    }
    return quick_ones;
}

// The most sub-samples a side that texture_coordinates works out ahead of
// their turn.
constexpr int AHEAD_MAX = 64;

// settle_ahead: the coordinates of count sub-samples on the Side of the
// middle, from X outwards, whose inner neighbour's is inner, ahead of their
// turn, with the sub-samples in done settled; gives the last in inner. Most
// take the quick way (quick_links); the rest the whole one. Gives false where
// some answer might differ in its turn (the coordinates written are then to
// be settled again).
template <int Side, Links Kind>
bool settle_ahead(const RowJob &job, const float *__restrict half, const Sightings seen,
                  double *__restrict coord, int X, int count, Settled done, double *inner) {
    const int mid = job.mid;
    int32_t quick[AHEAD_MAX];
    // Counted from the outermost, on the left. The quick links' values go
    // straight to their places, which no partner of theirs lies in.
    const int from = Side > 0 ? X : X - count + 1;
    const int quick_ones = quick_links<Kind != FRACTIONAL>(
        from, from + count, seen.link, job.rounding, seen.z, coord, done.lo, done.hi,
        job.wide * 0.5, Side * double(job.t), quick, coord + from);
    // Most often every one.
    if (quick_ones == count) {
        *inner = coord[Side > 0 ? from + count - 1 : from];
        return true;
    }
    bool clean = true;
    double last = *inner;
    for (int k = 0; k < count; ++k, X += Side) {
        if (quick[X - from]) [[likely]] {
            last = coord[X];
            continue;
        }
        // In X's turn (see texture_coordinates).
        const Settled in_turn =
            Side > 0 ? Settled{2 * mid - X, X - 1} : Settled{X + 1, 2 * mid - 1 - X};
        double linked;
        last = coord[X] =
            linked_coordinate<Side, Kind>(job, seen.at(X), X, coord, done, in_turn, &clean, &linked)
                ? linked
                : step_on<Side>(job, half, X, last);
    }
    *inner = last;
    return clean;
}

template <Links Kind>
void texture_coordinates(const RowJob &job, const float *half, const Sightings by_right,
                         const Sightings by_left, double *coord) {
    const int wide = job.wide, mid = job.mid;
    // The last coordinate settled on each side, kept at hand for the next.
    double right =
        settle<+1, Kind>(job, half, by_right.at(mid), mid, nullptr, {mid, mid - 1}, coord);
    double left = right;
    // In turn: the sub-sample d + 1 left of the middle, then the one d + 1
    // right of it, d = 0, 1, ... A partner lies at least about 0.4 t n
    // sub-samples nearer the middle, so the links of a block of turns
    // shorter than that mostly need only what was settled before the block:
    // each side is settled on its own, outwards, and only where some link
    // might need more is the block settled again, wholly in turn.
    const int both_sides = std::min(wide - mid, mid);
    const int block = std::clamp(int(0.4 * job.n * job.t) - 2, 1, AHEAD_MAX);
    int d = 0;
    while (d < both_sides - 1) {
        const int end = std::min(d + block, both_sides - 1);
        const Settled before = {mid - d, mid + d};
        double left_ahead = left, right_ahead = right;
        if (settle_ahead<-1, Kind>(job, half, by_left, coord, mid - 1 - d, end - d, before,
                                   &left_ahead) &&
            settle_ahead<+1, Kind>(job, half, by_right, coord, mid + 1 + d, end - d, before,
                                   &right_ahead)) {
            left = left_ahead, right = right_ahead;
        } else {
            for (int e = d; e < end; ++e) {
                const int L = mid - 1 - e, R = mid + 1 + e;
                left =
                    settle<-1, Kind>(job, half, by_left.at(L), L, &left, {mid - e, mid + e}, coord);
                right = settle<+1, Kind>(job, half, by_right.at(R), R, &right,
                                         {mid - e - 1, mid + e}, coord);
            }
        }
        d = end;
    }
    // The last on the left, and what is left on the right.
    settle<-1, Kind>(job, half, by_left.at(mid - 1 - d), mid - 1 - d, &left, {mid - d, mid + d},
                     coord);
    for (int X = mid + d + 1; X < wide; ++X)
        right = settle<+1, Kind>(job, half, by_right.at(X), X, &right, {mid - d - 1, X - 1}, coord);
}

// Catmull-Rom weights are read from a table by the fraction of a texel,
// to PHASES-ths of a texel: a shift of a two-thousandth of a texel moves no
// colour by more than a fifth of a level, and the table saves working four
// polynomials for every sub-sample.
constexpr int PHASES = 1024;

// texture_taps: the first of each sub-sample's four texels in the softened
// row, and how far past it the coordinate lies, in PHASES-ths of a texel.
// Coordinates stay positive (see mid_coord): wrapped by truncation, and put
// right where rounding left them a period out. Without branches, so that
// the loop vectorizes.
// period_if: the period where keep holds, else 0, as a mask on its bits, so
// that GCC sees no add that a condition guards.
inline double period_if(double period, bool keep) {
    uint64_t bits;
    std::memcpy(&bits, &period, sizeof bits);
    bits &= -uint64_t(keep);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The first texel in the low bits of a tap, the phase above them: one load
// a sub-sample where colouring reads both.
constexpr int TAP_BITS = 16;
inline int tap_of(int32_t taps) {
    return taps & ((1 << TAP_BITS) - 1);
}
inline int phase_of(int32_t taps) {
    return taps >> TAP_BITS;
}

WIDER void texture_taps(int wide, int t, const double *__restrict coord, int32_t *__restrict taps) {
    const double period = t, inv_t = 1.0 / t;
    for (int X = 0; X < wide; ++X) {
        double p = coord[X] - double(int(coord[X] * inv_t)) * period;
        p += period_if(period, p < 0);
        p -= period_if(period, p >= period);
        // Within the period, a float holds p to a ten-thousandth of a texel.
        const float q = float(p);
        const int i = std::min(int(q), t - 1);
        taps[X] = i | int((q - float(i)) * float(PHASES) + 0.5f) << TAP_BITS;
    }
}

// Texel: four floats as one value, which GCC and Clang keep in one vector
// register and work on a lane at a time, each lane exactly as a float alone.
typedef float Texel __attribute__((vector_size(16)));

// CatmullRom: the four weights of each phase, smooth across and exact at
// whole texels.
struct CatmullRom {
    alignas(16) float k[PHASES + 1][4];
    constexpr CatmullRom() : k() {
        for (int j = 0; j <= PHASES; ++j) {
            const float f = float(j) / float(PHASES);
            k[j][0] = f * (-0.5f + f * (1 - 0.5f * f));
            k[j][1] = 1 + f * f * (-2.5f + 1.5f * f);
            k[j][2] = f * (0.5f + f * (2 - 1.5f * f));
            k[j][3] = f * f * (-0.5f + 0.5f * f);
        }
    }
};
constexpr CatmullRom CATMULL_ROM;

// soften_row: a texture row as floats, a row of red, one of green and one of
// blue (SOFT_STRIDE floats apart), each with one texel before and two after
// it wrapped, so that every sub-sample's four texels lie together in it.
inline int soft_stride(int t) {
    return (t + 3 + 3) & ~3;
}

void soften_row(const uint8_t *src, int t, bool soften, float *soft) {
    const int stride = soft_stride(t);
    for (int i = -1; i < t + 2; ++i) {
        const int j = (i + t) % t;
        const uint8_t *b = src + size_t(j) * 3;
        float *d = soft + (i + 1);
        if (!soften) {
            for (int k = 0; k < 3; ++k) d[k * stride] = b[k];
            continue;
        }
        // Shifted by fractions of a pixel, texture detail finer than a
        // pixel aliases and the two eyes' images stop matching; a 1-2-1
        // softening across keeps the shifts faithful.
        const uint8_t *a = src + size_t(j ? j - 1 : t - 1) * 3,
                      *c = src + size_t(j + 1 < t ? j + 1 : 0) * 3;
        for (int k = 0; k < 3; ++k) d[k * stride] = float(a[k] + 2 * b[k] + c[k]) * 0.25f;
    }
}

inline Texel load4(const float *p) {
    Texel v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// put_pixel: a pixel from each channel's four lanes, summed across in a
// fixed order.
inline void put_pixel(Texel r, Texel g, Texel b, float inv_n, uint8_t *px) {
    const float sum[3] = {((r[0] + r[1]) + r[2]) + r[3], ((g[0] + g[1]) + g[2]) + g[3],
                          ((b[0] + b[1]) + b[2]) + b[3]};
    for (int k = 0; k < 3; ++k) px[k] = uint8_t(std::clamp(sum[k] * inv_n + 0.5f, 0.0f, 255.0f));
}

// colour_row: the texture at each sub-sample's coordinate, averaged down to
// the output pixel; N sub-samples a pixel. Each channel's four texels times
// their four weights, summed lane by lane over the pixel's sub-samples and
// across the lanes once at the end.
template <int N>
void colour_row(const float *soft, int stride, const int32_t *taps, int width, uint8_t *row) {
    const float inv_n = 1.0f / float(N);
    const float *red = soft, *green = soft + stride, *blue = soft + 2 * stride;
    for (int m = 0; m < width; ++m) {
        Texel r = {0, 0, 0, 0}, g = r, b = r;
        for (int q = m * N; q < m * N + N; ++q) {
            const Texel k = load4(CATMULL_ROM.k[phase_of(taps[q])]);
            const int i = tap_of(taps[q]);
            r += k * load4(red + i);
            g += k * load4(green + i);
            b += k * load4(blue + i);
        }
        put_pixel(r, g, b, inv_n, row + m * 3);
    }
}

using ColourRow = void (*)(const float *, int, const int32_t *, int, uint8_t *);
// colour_row for each oversample factor, so that each pixel's sub-samples
// are a loop of known length.
constexpr ColourRow COLOUR_ROWS[FINE_OVERSAMPLE_MAX] = {colour_row<1>, colour_row<2>, colour_row<3>,
                                                        colour_row<4>, colour_row<5>, colour_row<6>,
                                                        colour_row<7>, colour_row<8>};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define COLOUR_PAIRS_BUILT
// With AVX2, colour_row two pixels at a time, one in each half of a ymm
// register. Every lane adds the same products in the same order as
// colour_row's, so the picture is the same to the bit; built apart and
// picked at start-up, as the same code built without AVX2 would be far
// slower than colour_row.
#define AVX2 __attribute__((target("avx2"), always_inline))

// Texels: two Texels in one value, lanes 0-3 and 4-7.
typedef float Texels __attribute__((vector_size(32)));

// add_products: *sum += the four floats at k0 and k1 times the four at t0
// and t1 (lanes 0-3 and 4-7).
AVX2 inline void add_products(Texels *sum, const float *k0, const float *k1, const float *t0,
                              const float *t1) {
    const Texels k = __builtin_shufflevector(load4(k0), load4(k1), 0, 1, 2, 3, 4, 5, 6, 7);
    const Texels t = __builtin_shufflevector(load4(t0), load4(t1), 0, 1, 2, 3, 4, 5, 6, 7);
    *sum += k * t;
}

// put_pixels: two pixels, each as put_pixel puts it: the four lanes of each
// channel turned into four vectors of one lane each (red, green, blue and a
// spare, a pixel in each half), and those summed in put_pixel's order.
AVX2 inline void put_pixels(const Texels &r, const Texels &g, const Texels &b, float inv_n,
                            uint8_t *px) {
    const Texels z = {0, 0, 0, 0, 0, 0, 0, 0};
    const Texels rg_lo = __builtin_shufflevector(r, g, 0, 8, 1, 9, 4, 12, 5, 13);
    const Texels rg_hi = __builtin_shufflevector(r, g, 2, 10, 3, 11, 6, 14, 7, 15);
    const Texels b_lo = __builtin_shufflevector(b, z, 0, 8, 1, 9, 4, 12, 5, 13);
    const Texels b_hi = __builtin_shufflevector(b, z, 2, 10, 3, 11, 6, 14, 7, 15);
    const Texels l0 = __builtin_shufflevector(rg_lo, b_lo, 0, 1, 8, 9, 4, 5, 12, 13);
    const Texels l1 = __builtin_shufflevector(rg_lo, b_lo, 2, 3, 10, 11, 6, 7, 14, 15);
    const Texels l2 = __builtin_shufflevector(rg_hi, b_hi, 0, 1, 8, 9, 4, 5, 12, 13);
    const Texels l3 = __builtin_shufflevector(rg_hi, b_hi, 2, 3, 10, 11, 6, 7, 14, 15);
    Texels v = ((l0 + l1) + l2) + l3;
    v = v * inv_n + 0.5f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    typedef int32_t Ints __attribute__((vector_size(32)));
    const Ints c = __builtin_convertvector(v, Ints);
    for (int k = 0; k < 3; ++k) px[k] = uint8_t(c[k]), px[3 + k] = uint8_t(c[4 + k]);
}

template <int N>
__attribute__((target("avx2"))) void colour_pairs(const float *soft, int stride,
                                                  const int32_t *taps, int width, uint8_t *row) {
    const float inv_n = 1.0f / float(N);
    const float *red = soft, *green = soft + stride, *blue = soft + 2 * stride;
    int m = 0;
    for (; m + 1 < width; m += 2) {
        Texels r = {0, 0, 0, 0, 0, 0, 0, 0}, g = r, b = r;
        for (int q = m * N; q < m * N + N; ++q) {
            const int32_t u = taps[q], v = taps[q + N];
            const int i = tap_of(u), j = tap_of(v);
            const float *k0 = CATMULL_ROM.k[phase_of(u)], *k1 = CATMULL_ROM.k[phase_of(v)];
            add_products(&r, k0, k1, red + i, red + j);
            add_products(&g, k0, k1, green + i, green + j);
            add_products(&b, k0, k1, blue + i, blue + j);
        }
        put_pixels(r, g, b, inv_n, row + m * 3);
    }
    if (m < width) colour_row<N>(soft, stride, taps + m * N, 1, row + m * 3);
}

constexpr ColourRow COLOUR_PAIRS[FINE_OVERSAMPLE_MAX] = {
    colour_pairs<1>, colour_pairs<2>, colour_pairs<3>, colour_pairs<4>,
    colour_pairs<5>, colour_pairs<6>, colour_pairs<7>, colour_pairs<8>};
#undef AVX2
#endif

// colour_rows: the colour_row for n sub-samples a pixel that this CPU runs
// fastest.
ColourRow colour_rows(int n) {
#ifdef COLOUR_PAIRS_BUILT
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return COLOUR_PAIRS[n - 1];
#endif
    return COLOUR_ROWS[n - 1];
}

// dotted: whether neighbouring texels are no more alike than texels further
// apart, as in random dots, judged on up to 16 rows spread over the texture
// (every band of rows asks again).
// Further apart is several odd shifts, which no repeating pattern of a smooth
// texture matches all at once.
bool dotted(const FineTexture &tex) {
    const int t = tex.width, rows = std::min(tex.height, 16);
    const int shifts[] = {3, 7, 13, 19}; // FINE_TEXTURE_MIN is wider
    uint64_t next = 0, apart = 0;
    for (int k = 0; k < rows; ++k) {
        const uint8_t *row = tex.rgb + size_t(int64_t(k) * tex.height / rows) * size_t(t) * 3;
        for (int i = 0; i < t; ++i) {
            const uint8_t *a = row + i * 3, *b = row + (i + 1) % t * 3;
            for (int ch = 0; ch < 3; ++ch) next += unsigned(std::abs(a[ch] - b[ch]));
            for (int shift : shifts) {
                const uint8_t *c = row + (i + shift) % t * 3;
                for (int ch = 0; ch < 3; ++ch) apart += unsigned(std::abs(a[ch] - c[ch]));
            }
        }
    }
    // Over dots next is about a quarter of apart, as there are four shifts.
    return next * 4 * 4 >= apart * 3;
}

// dithered_rounding: where each sub-sample's whole link rounds its partner
// over dots: dithered, but not within reach of a step of the row (steps
// counts them, one entry a sub-sample).
void dithered_rounding(const float *depth, int wide, int reach, int y, int32_t *steps,
                       double *rounding) {
    steps[0] = 0;
    for (int X = 0; X + 1 < wide; ++X)
        steps[X + 1] = steps[X] + (std::fabs(depth[X + 1] - depth[X]) > GRAZE);
    for (int X = 0; X < wide; ++X) {
        const bool by_step = steps[std::min(wide - 1, X + reach)] > steps[std::max(0, X - reach)];
        rounding[X] = by_step ? 0.5 : 0.5 + dither(X, y);
    }
}

} // namespace

void fine_rows(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
               const FineLayout &lay, int y0, int y1, uint8_t *out, FineScratch *scratch) {
    RowJob job;
    job.n = opt.oversample;
    job.width = lay.width;
    job.wide = lay.width * job.n;
    job.t = lay.separation;
    job.mu = opt.depth;
    job.cross_eyed = opt.cross_eyed;
    const int n = job.n, w = job.width, wide = job.wide, t = job.t;
    FineScratch &buf = *scratch;
    for (auto *v : {&buf.frac, &buf.depth}) v->resize(size_t(wide));
    buf.start.resize(size_t(map.width) + 1);
    buf.half.resize(size_t(wide));
    for (auto *v : {&buf.inv_span, &buf.first_z, &buf.first_link}) v->resize(size_t(SPAN_BLOCK));
    for (auto *v : {&buf.span_from, &buf.span_to, &buf.span_kind, &buf.span_run})
        v->resize(size_t(SPAN_BLOCK));
    buf.run_ends.resize(size_t(SPAN_BLOCK + RUN_ENDS_PAST));
    buf.coord.resize(size_t(wide));
    buf.both.resize(size_t(wide));
    buf.taps.resize(size_t(wide));
    buf.sightings.resize(4 * size_t(wide));
    buf.soft.resize(size_t(soft_stride(t)) * 3);
    place_sub_samples(lay, map.width, &job, buf.start.data(), buf.frac.data());
    const DepthRow depth_row = DEPTH_ROWS[n - 1];
    // The middle of the picture, where the texture shows undistorted; the far
    // plane shows texture column (m + w / 2) mod t at output column m.
    job.mid = wide / 2;
    // Whole periods added so that every coordinate stays positive: they
    // change no colour, and coordinates fall from the middle by at most
    // 2.5 texels a pixel (a separation of at least 0.4 t).
    job.mid_coord = (job.mid + 0.5) / n - 0.5 + w / 2 + double(t) * (2 + 2 * w / t);
    const ColourRow colour = colour_rows(n);
    const Links links = n > 1 ? FRACTIONAL : dotted(tex) ? DOTS : WHOLE;
    const auto coordinates = links == FRACTIONAL ? texture_coordinates<FRACTIONAL>
                             : links == WHOLE    ? texture_coordinates<WHOLE>
                                                 : texture_coordinates<DOTS>;
    // Whole links round to the nearest sub-sample, or over dots as each row
    // says.
    if (links != FRACTIONAL) {
        buf.rounding.assign(size_t(wide), 0.5);
        if (links == DOTS) buf.steps.resize(size_t(wide));
        job.rounding = buf.rounding.data();
    }

    const uint16_t *last = nullptr; // the map row whose links the scratch holds
    for (int y = y0; y < y1; ++y) {
        uint8_t *row = out + size_t(y) * size_t(w) * 3;
        if (y < lay.strip) {
            guide_row(lay, y, row);
            continue;
        }
        const int map_y = y - lay.strip;
        const uint16_t *map_row = map.z + size_t(map_y) * size_t(map.width);
        // Links over dots are dithered row by row.
        if (!last || links == DOTS || !std::equal(map_row, map_row + map.width, last)) {
            last = map_row;
            const float nearest = depth_row(job, map_row, map.width, buf.start.data(),
                                            buf.frac.data(), buf.depth.data());
            half_separations(job, buf.depth.data(), buf.half.data());
            // The reach bounds are done with before the sightings are begun:
            // they share the room.
            float *const sighting_rows = buf.sightings.data();
            visibility(job, buf.depth.data(), nearest, sighting_rows, buf.both.data());
            // Right of the middle a sub-sample takes its link from what the
            // right eye sees, left of it from the left eye: one row holds
            // both, each eye's on its own side.
            const int reach = n * t / 2 + 1;
            const SightSpans spans = {buf.inv_span.data(),   buf.first_z.data(),
                                      buf.first_link.data(), buf.span_from.data(),
                                      buf.span_to.data(),    buf.span_kind.data(),
                                      buf.span_run.data(),   buf.run_ends.data()};
            const Sightings seen = {sighting_rows, sighting_rows + wide,
                                    sighting_rows + 2 * size_t(wide),
                                    sighting_rows + 3 * size_t(wide)};
            sight(buf.depth.data(), buf.half.data(), buf.both.data(), wide, +1, job.mid, wide,
                  reach, spans, seen);
            sight(buf.depth.data(), buf.half.data(), buf.both.data(), wide, -1, 0, job.mid, reach,
                  spans, seen);
            if (links == DOTS)
                dithered_rounding(buf.depth.data(), wide, n * t, map_y, buf.steps.data(),
                                  buf.rounding.data());
            coordinates(job, buf.half.data(), seen, seen, buf.coord.data());
            texture_taps(wide, t, buf.coord.data(), buf.taps.data());
        }
        soften_row(tex.rgb + size_t(map_y % tex.height) * size_t(tex.width) * 3, t, n > 1,
                   buf.soft.data());
        colour(buf.soft.data(), soft_stride(t), buf.taps.data(), w, row);
    }
}

namespace {

// splitmix64: a small generator whose output is the same everywhere.
uint64_t splitmix64(uint64_t *state) {
    uint64_t v = (*state += 0x9E3779B97F4A7C15ull);
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

} // namespace

std::vector<uint8_t> fine_dots(uint64_t seed, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint64_t state = seed;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        uint64_t v = splitmix64(&state);
        rgb[i] = uint8_t(v);
        rgb[i + 1] = uint8_t(v >> 8);
        rgb[i + 2] = uint8_t(v >> 16);
    }
    return rgb;
}

int fine_dots_width(int map_width) {
    // t = (map_width + t) / 8, the nearest whole pixel.
    int t = (map_width + 3) / 7;
    return std::clamp(t, FINE_TEXTURE_MIN, FINE_TEXTURE_MAX);
}
