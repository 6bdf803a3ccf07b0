// fine-rows-bench TEXTURE.ppm DEPTH.pgm [RUNS] [OVERSAMPLE]: the whole
// picture drawn with fine_rows on the calling thread, RUNS times (default
// 15), with nothing else of a job around it: no decoding, no threads, no
// file written. Prints the fastest and the median time of one picture, in
// ms, and a hash of its pixels, so that two builds can be set side by side
// (under taskset, in turns) and seen to draw the same picture or not.
// Binary PPM and PGM of 8 bits only; netpbm or ImageMagick make them.
#include "fine/fine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// read_netpbm: a binary PGM (P5) or PPM (P6) of 8 bits, with no comments.
std::vector<uint8_t> read_netpbm(const char *name, const char *magic, int *width, int *height) {
    std::ifstream in(name, std::ios::binary);
    std::string kind;
    int most = 0;
    in >> kind >> *width >> *height >> most;
    in.get();
    if (!in || kind != magic || most != 255 || *width <= 0 || *height <= 0) {
        std::fprintf(stderr, "fine-rows-bench: %s is not an 8-bit %s file\n", name, magic);
        std::exit(2);
    }
    std::vector<uint8_t> bytes(size_t(*width) * size_t(*height) * (kind == "P6" ? 3 : 1));
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) {
        std::fprintf(stderr, "fine-rows-bench: %s is cut short\n", name);
        std::exit(2);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fine-rows-bench TEXTURE.ppm DEPTH.pgm [RUNS] [OVERSAMPLE]\n");
        return 2;
    }
    int tw = 0, th = 0, dw = 0, dh = 0;
    const std::vector<uint8_t> rgb = read_netpbm(argv[1], "P6", &tw, &th);
    const std::vector<uint8_t> grey = read_netpbm(argv[2], "P5", &dw, &dh);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    std::vector<uint16_t> z(grey.size());
    for (size_t i = 0; i < z.size(); ++i) z[i] = uint16_t(grey[i] * 257);
    const FineDepth map{dw, dh, z.data()};
    const FineTexture tex{tw, th, rgb.data()};
    FineOptions opt;
    if (argc > 4) opt.oversample = std::atoi(argv[4]);
    FineLayout lay;
    if (fine_layout(map, tex, opt, &lay) != FINE_OK) {
        std::fprintf(stderr, "fine-rows-bench: the renderer refuses this job\n");
        return 2;
    }
    std::vector<uint8_t> out(size_t(lay.width) * size_t(lay.height) * 3);
    FineScratch scratch;
    std::vector<double> ms;
    // One picture first, untimed, so that the scratch is grown and the
    // pages are touched before the runs that count.
    for (int r = -1; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fine_rows(map, tex, opt, lay, 0, lay.height, out.data(), &scratch);
        const auto stop = std::chrono::steady_clock::now();
        if (r >= 0) ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(ms.begin(), ms.end());
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (uint8_t v : out) hash = (hash ^ v) * 1099511628211ull;
    std::printf("fastest %.2f ms, median %.2f ms, pixels %016llx\n", ms.front(), ms[ms.size() / 2],
                static_cast<unsigned long long>(hash));
    return 0;
}
