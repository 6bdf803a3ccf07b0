/*
 * Encodes indexed frames as a looping GIF through giflib, passing the bytes to a caller's sink as
 * they are produced. The calls run in a fixed order: gif_begin writes the header, colour table and
 * loop block, gif_frame adds each picture, and gif_end or gif_drop finishes with the writer and
 * frees it. image_write_gif drives that sequence into a memory buffer and hands the bytes to
 * image_replace only once the GIF is complete, so a failed encoding leaves the named file
 * untouched.
 */
#include "pictures/gif.h"

#include "pictures/image.h"

#include <gif_lib.h>
#include <new>

struct GifWriter {
    GifFileType *f = nullptr;
    GifSink sink = nullptr;
    void *user = nullptr;
    int w = 0, h = 0;
    // Closing writes the trailer through to_sink, so sink and user must still be valid when an
    // unfinished writer is deleted.
    ~GifWriter() {
        if (f) EGifCloseFile(f, nullptr);
    }
};

namespace {

// giflib takes any count other than n as a failed write, so a refusing sink becomes 0.
int to_sink(GifFileType *f, const GifByteType *data, int n) {
    auto *g = static_cast<GifWriter *>(f->UserData);
    return g->sink(g->user, data, n) ? n : 0;
}

Refusal begin(GifWriter *g, const uint8_t pal[][3], int ncolours) {
    int err = 0;
    g->f = EGifOpen(g, to_sink, &err);
    if (!g->f) return PICTURE_MEMORY;
    // A GIF's colour table has a power of two entries.
    int bits = 1;
    while ((1 << bits) < ncolours) ++bits;
    // Five colours give bits = 3 and a table of 8, whose entries 5 to 7 repeat colour 0; a single
    // colour still gets 2 entries.
    ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return PICTURE_MEMORY;
    for (int i = 0; i < (1 << bits); ++i) {
        const uint8_t *c = i < ncolours ? pal[i] : pal[0];
        map->Colors[i] = GifColorType{c[0], c[1], c[2]};
    }
    // Extension blocks need GIF89a, and the version goes out with the screen descriptor, so it is
    // set first.
    EGifSetGifVersion(g->f, true);
    int r = EGifPutScreenDesc(g->f, g->w, g->h, bits, 0, map);
    GifFreeMapObject(map);
    if (r != GIF_OK) return PICTURE_WRITE;
    // The application block that makes viewers play it again and again
    // (NETSCAPE2.0, 0 loops: for ever).
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(g->f, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(g->f, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(g->f, sizeof loop, loop) != GIF_OK ||
        EGifPutExtensionTrailer(g->f) != GIF_OK)
        return PICTURE_WRITE;
    return PICTURE_OK;
}

// Held: a GIF kept in memory until it is whole.
struct Held {
    std::vector<uint8_t> bytes;
    bool short_of_memory = false;
};

bool to_memory(void *user, const uint8_t *p, int n) {
    auto *out = static_cast<Held *>(user);
    // An exception must not unwind through giflib's C code, so it is caught here and kept as a
    // flag for image_write_gif.
    try {
        out->bytes.insert(out->bytes.end(), p, p + n);
    } catch (const std::bad_alloc &) {
        out->short_of_memory = true;
        return false;
    }
    return true;
}

} // namespace

Refusal gif_begin(GifSink sink, void *user, int w, int h, const uint8_t pal[][3], int ncolours,
                  GifWriter **out) {
    *out = nullptr;
    GifWriter *g = new (std::nothrow) GifWriter;
    if (!g) return PICTURE_MEMORY;
    g->sink = sink;
    g->user = user;
    g->w = w;
    g->h = h;
    Refusal r = begin(g, pal, ncolours);
    if (r != PICTURE_OK) {
        delete g;
        return r;
    }
    *out = g;
    return PICTURE_OK;
}

Refusal gif_frame(GifWriter *g, const uint8_t *index, int delay_cs) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay_cs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    // The control extension applies to the image after it, so it goes first; the null map makes
    // the frame use the shared colour table.
    if (EGifPutExtension(g->f, GRAPHICS_EXT_FUNC_CODE, int(n), ext) != GIF_OK ||
        EGifPutImageDesc(g->f, 0, 0, g->w, g->h, false, nullptr) != GIF_OK)
        return PICTURE_WRITE;
    // giflib takes a row as mutable pixels but only reads them.
    for (int y = 0; y < g->h; ++y)
        if (EGifPutLine(g->f, const_cast<GifPixelType *>(index + size_t(y) * size_t(g->w)), g->w) !=
            GIF_OK)
            return PICTURE_WRITE;
    return PICTURE_OK;
}

Refusal gif_end(GifWriter *g) {
    int err = 0;
    bool ok = EGifCloseFile(g->f, &err) == GIF_OK;
    // Cleared so that the destructor does not close the file a second time.
    g->f = nullptr;
    delete g;
    return ok ? PICTURE_OK : PICTURE_WRITE;
}

void gif_drop(GifWriter *g) {
    delete g;
}

Refusal image_write_gif(const char *name, int w, int h, const std::vector<const uint8_t *> &frames,
                        const uint8_t pal[][3], int ncolours, int delay_cs) {
    Held held;
    GifWriter *g;
    Refusal r = gif_begin(to_memory, &held, w, h, pal, ncolours, &g);
    // After a failure g is already freed, or null if gif_begin failed; r then ends the loop and
    // skips gif_end.
    for (size_t i = 0; r == PICTURE_OK && i < frames.size(); ++i)
        if ((r = gif_frame(g, frames[i], delay_cs)) != PICTURE_OK) gif_drop(g);
    if (r == PICTURE_OK) r = gif_end(g);
    // Nothing but memory can fail while the file is only in memory.
    if (r != PICTURE_OK) return held.short_of_memory ? PICTURE_MEMORY : r;
    return image_replace(name, held.bytes.data(), held.bytes.size());
}
