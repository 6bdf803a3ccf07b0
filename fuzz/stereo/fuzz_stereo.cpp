// Arbitrary bytes as a BACKGROUND and a depth map: the BMP reader (every
// header version, colour tables, RLE8 and RLE4, top-down rows), the synthesis
// (which also writes "stereo.bmp") and the viewer must stay inside their
// buffers whatever the files hold. The corpus holds files of each kind, some
// written by ImageMagick. Input: two bytes giving the length
// of the first file, then the first file, then the second.
#include "stereo/synth.h"
#include "stereo/viewer.h"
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

static void put(const char *name, const uint8_t *p, size_t n) {
    FILE *f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (n) std::fwrite(p, 1, n, f);
    std::fclose(f);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t first = 0;
    if (size >= 2) {
        first = size_t(data[0] | data[1] << 8) % (size - 1);
        data += 2, size -= 2;
    }
    put("a.bmp", data, first);
    put("b.bmp", data + first, size - first);
    algoritm("a.bmp", "b.bmp");
    algoritm("stereo.bmp", "a.bmp"); // an earlier output as an input
    showbmp("a.bmp", 1);
    showbmp("b.bmp", 0);
    showbmp("stereo.bmp", 1);
    std::remove("stereo.bmp");
    return 0;
}
