#include "stereo/synth.h"

#include "pictures/bmp.h"
#include "platform/platform.h"
#include "stereo/strip.h"
#include "stereo/viewer.h"
#include "ui/graph.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int RIS_SIZE = 1024; // one depth row

uint8_t zaglvk[ZAGLVK_SIZE];                             // zaglvk: the output header
uint8_t strip[STRIP_MARGIN + STRIP_SIZE + STRIP_MARGIN]; // the strip and its margins
uint8_t *const bac =
    strip + STRIP_MARGIN; // bac: the strip, the BACKGROUND row repeated, then shifted
uint8_t ris[RIS_SIZE];    // ris: the depth row of the current output row
// The rows of a depth map taller than the screen that lie off it, built for
// the file: it is gathered from the screen and from here, rows in place.
std::vector<uint8_t> off_screen;

const Picture *bg_picture, *depth_picture; // the BACKGROUND and the depth map, whole
int gor2, vert2;                           // BACKGROUND width and height
int gor, vert;                             // depth-map width and height, also the output height
int wout, h; // output width gor + gor2; strip index of output column 0
int x0, y0;  // screen position of output pixel (0, 0)

} // namespace

// bmp_only: the window program's reader, which takes palette BMP files: the
// headers now, the rows once the sizes have passed.
static PictureRead bmp_only(const char *name, Picture *k, const Picture *) {
    return {bmp_open(name, k)};
}

// row_max: the largest of n bytes. A function of its own, so that the
// compiler takes the maximum many bytes at a time whatever the caller holds.
[[gnu::noinline]] static uint8_t row_max(const uint8_t *p, int n) {
    uint8_t m = 0;
    for (int i = 0; i < n; ++i) m = p[i] > m ? p[i] : m;
    return m;
}

// build_row: builds output row y in bac[h .. h + wout - 1] from BACKGROUND row y
// and depth row y, both counted from the top.
static void build_row(int y) {
    tile_strip(bac, bmp_row(*bg_picture, y), gor2);
    std::memcpy(ris, bmp_row(*depth_picture, y), size_t(gor));
    shift_strip(bac, ris, gor, gor2, h);
}

// on_screen: output row y lies on the screen.
static bool on_screen(int y) {
    return y0 + y >= 0 && y0 + y < SCR_H;
}

// output_row: output row y as the file takes it: on the screen, read there in
// place, or built into off_screen when it lies off the screen (depth maps
// taller than 768), where it stays until the file is written.
static const uint8_t *output_row(int y) {
    if (on_screen(y)) return screen_row(x0, y0 + y, wout);
    int slot = y + y0 < 0 ? y : y - SCR_H; // the rows above the screen, then those below
    uint8_t *row = off_screen.data() + size_t(slot) * size_t(wout);
    build_row(y);
    std::memcpy(row, bac + h, size_t(wout));
    return row;
}

SynthResult synth(const SynthJob &job) {
    SynthResult res;
    Found &found = res.found;
    PictureReader reader = job.reader ? job.reader : bmp_only;
    auto fail = [&](ExitCode code, PictureRead why) {
        res.code = code, res.why = why;
        return res;
    };
    // Each file's headers are read first, so that the size tests cost nothing
    // for a picture they refuse; the rows follow, once. Nothing stays open.
    Picture b, d;
    PictureRead r = reader(job.background, &b, nullptr);
    if (r.why != PICTURE_OK) return fail(EXIT_BACKGROUND, r);
    bg_picture = &b;
    gor2 = b.gor, vert2 = b.vert;
    found.gor2 = gor2, found.vert2 = vert2;
    bmp_palette(b);
    r = reader(job.depth, &d, &b);
    if (r.why != PICTURE_OK) return fail(EXIT_DEPTH, r);
    res.why.grey = r.grey, res.why.colour = r.colour, res.why.shaped = r.shaped;
    depth_picture = &d;
    gor = d.gor, vert = d.vert;
    found.gor = gor, found.vert = vert;
    // int: no 16-bit wrap lets a long row through
    if (gor + gor2 > 1024) return fail(EXIT_TOO_WIDE, res.why);
    if (vert > vert2) return fail(EXIT_TOO_TALL, res.why);
    if (gor2 > 256) return fail(EXIT_BG_WIDE, res.why);
    if (gor2 < 128) return fail(EXIT_BG_NARROW, res.why);
    // A reader may have decoded its rows already (the batch tool's other kinds).
    if (!b.rows && (r.why = bmp_rows(&b)) != PICTURE_OK) return fail(EXIT_BACKGROUND, r);
    if (!d.rows && (r.why = bmp_rows(&d)) != PICTURE_OK) return fail(EXIT_DEPTH, r);

    wout = gor + gor2;
    h = wout / 2;
    x0 = (SCR_W - wout) / 2;
    y0 = (SCR_H - vert) / 2;
    // A map 0 pixels wide reads no byte into ris, yet the left pass still
    // takes its centre sample ris[0]: it is depth 0, so the BACKGROUND shows
    // alone, whatever an earlier conversion left there.
    ris[0] = 0;
    rows_ahead(y0, vert);
    uint8_t max_depth = 0; // the largest depth index, for the batch tool's warning
    for (int y = 0; y < vert; ++y) {
        const uint8_t *d = bmp_row(*depth_picture, y);
        max_depth = std::max(max_depth, row_max(d, gor));
        // A row off the screen is built once, when the file takes it.
        if (!on_screen(y)) continue;
        build_row(y);
        putrow(x0, y0 + y, bac + h, wout);
    }
    found.max_depth = max_depth;
    bmp_header(b, wout, vert, zaglvk);
    try {
        off_screen.assign(vert > SCR_H ? size_t(vert - SCR_H) * size_t(wout) : 0, 0);
    } catch (const std::bad_alloc &) {
        return fail(EXIT_DEPTH, {PICTURE_MEMORY});
    }
    Refusal w = bmp_write(job.output, zaglvk, wout, vert, output_row);
    std::vector<uint8_t>().swap(off_screen);
    if (w != PICTURE_OK) return fail(EXIT_DEPTH, {w});
    return res;
}

int algoritm(const char *backgrnd, const char *ishod) {
    SynthJob job;
    job.background = backgrnd, job.depth = ishod;
    return synth(job).code;
}
