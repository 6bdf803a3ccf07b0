// Arbitrary bytes as a picture file: image_decode (PNG, JPEG, PBM/PGM/PPM/PAM,
// every BMP), then what the batch tool does with a picture it read: its depth,
// its colours, their reduction to 256 and a mapping to a palette; and the
// classic mode's reader from a file, as a BACKGROUND and as a depth map. The
// corpus holds small files of each kind written by ImageMagick, netpbm and
// Pillow.
#include "pictures/anyread.h"
#include "pictures/image.h"
#include "ui/graph.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

static std::string folder; // the run's own folder, on memory when there is one

static void drop_folder() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/tavrino-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder = tmpl;
    std::filesystem::current_path(folder);
    std::atexit(drop_folder);
    initgraph(false);
    return 0;
}

// The largest picture decoded: a few bytes can announce 16384 x 16384, whose
// decoding takes seconds and gigabytes, and the fuzzer would spend its time
// there instead of exploring. Sizes past IMAGE_SIZE_MAX still go in, for
// the readers' own cheap refusal of them.
constexpr long SIDE_MOST = 2048, AREA_MOST = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    long w, h;
    if (image_announced(data, size, &w, &h) && w <= IMAGE_SIZE_MAX && h <= IMAGE_SIZE_MAX &&
        (w > SIDE_MOST || h > SIDE_MOST || w * h > AREA_MOST))
        return 0;
    Image im;
    int r = image_decode(data, size, &im);
    // A refused picture holds nothing; a read one all its samples.
    if (r != PICTURE_OK && (!im.px.empty() || !im.index.empty())) std::abort();
    if (r == PICTURE_OK &&
        im.px.size() != size_t(im.w) * size_t(im.h) * size_t(im.channels) * size_t(im.bits / 8))
        std::abort();
    // The whole-picture steps only for pictures of modest size, so that
    // each input stays quick.
    if (r != PICTURE_OK || size_t(im.w) * size_t(im.h) > (size_t(1) << 18)) return 0;
    std::vector<uint16_t> d = image_depth(im);
    std::vector<uint8_t> rgb = image_rgb(im), index;
    uint8_t pal[256][3];
    int n = 0;
    if (image_quantize(rgb.data(), im.w, im.h, &index, pal, &n) == PICTURE_OK) {
        for (uint8_t i : index)
            if (i >= n) std::abort();
        std::vector<uint8_t> back;
        image_remap(rgb.data(), im.w, im.h, pal, n, &back);
    }
    FILE *f = std::fopen("p.img", "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    // As a BACKGROUND, then as a depth map over the tallest BACKGROUND.
    Picture bg, k, over;
    over.gor = 256, over.vert = IMAGE_SIZE_MAX;
    picture_read_any("p.img", &bg, nullptr);
    picture_read_any("p.img", &k, &over);
    std::remove("p.img");
    return 0;
}
