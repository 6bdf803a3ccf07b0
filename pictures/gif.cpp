#include "pictures/gif.h"

#include "pictures/image.h"

#include <cstring>
#include <gif_lib.h>
#include <new>

namespace {

int to_memory(GifFileType *gif, const GifByteType *data, int n) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return n;
}

// Gif: giflib's writer, closed once.
struct Gif {
    GifFileType *f = nullptr;
    ColorMapObject *map = nullptr;
    ~Gif() {
        if (f) EGifCloseFile(f, nullptr);
        if (map) GifFreeMapObject(map);
    }
    bool close() {
        int err;
        bool ok = EGifCloseFile(f, &err) == GIF_OK;
        f = nullptr;
        return ok;
    }
};

} // namespace

Refusal image_write_gif(const char *cp866_name, int w, int h,
                        const std::vector<const uint8_t *> &frames, const uint8_t pal[][3],
                        int ncolours, int delay_cs) {
    std::vector<uint8_t> bytes;
    Gif g;
    int err;
    g.f = EGifOpen(&bytes, to_memory, &err);
    if (!g.f) return PICTURE_MEMORY;
    // A GIF's colour table has a power of two entries.
    int bits = 1;
    while ((1 << bits) < ncolours) ++bits;
    g.map = GifMakeMapObject(1 << bits, nullptr);
    if (!g.map) return PICTURE_MEMORY;
    for (int i = 0; i < (1 << bits); ++i) {
        const uint8_t *c = i < ncolours ? pal[i] : pal[0];
        g.map->Colors[i] = GifColorType{c[0], c[1], c[2]};
    }
    EGifSetGifVersion(g.f, true);
    if (EGifPutScreenDesc(g.f, w, h, bits, 0, g.map) != GIF_OK) return PICTURE_WRITE;
    // NETSCAPE2.0, a loop count of 0: for ever.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(g.f, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(g.f, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(g.f, sizeof loop, loop) != GIF_OK ||
        EGifPutExtensionTrailer(g.f) != GIF_OK)
        return PICTURE_WRITE;
    std::vector<GifPixelType> row(size_t(w) > 0 ? size_t(w) : 1);
    for (const uint8_t *frame : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delay_cs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(g.f, GRAPHICS_EXT_FUNC_CODE, int(n), ext) != GIF_OK ||
            EGifPutImageDesc(g.f, 0, 0, w, h, false, nullptr) != GIF_OK)
            return PICTURE_WRITE;
        for (int y = 0; y < h; ++y) {
            std::memcpy(row.data(), frame + size_t(y) * size_t(w), size_t(w));
            if (EGifPutLine(g.f, row.data(), w) != GIF_OK) return PICTURE_MEMORY;
        }
    }
    if (!g.close()) return PICTURE_MEMORY;
    return image_replace(cp866_name, bytes.data(), bytes.size());
}
