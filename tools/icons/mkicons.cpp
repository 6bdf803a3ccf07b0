// tavrino-mkicons START.BGF START.PAL OUTDIR: the program's icon, the gold
// "T" of the title picture on its night sky, as OUTDIR/NxN/apps/tavrino.png
// for the hicolor sizes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr int TW = 940, TH = 600, STRIP = 28204; // the title picture, its 20 blocks
constexpr int SX = 62, SY = 30, SS = 200;        // the square of the "T" in it
constexpr int AX = 216, AY = 84;                 // from here right and down: the "a"
constexpr int SIZES[] = {16, 24, 32, 48, 64, 128, 256};

std::vector<uint8_t> slurp(const char *path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// RGB of the square, as the screen shows it: the palette's 6-bit DAC values
// widened back to 8 bits.
std::vector<double> square(const std::vector<uint8_t> &bgf, const std::vector<uint8_t> &pal) {
    auto index = [&](int x, int y) {
        return bgf[size_t(y / 30) * STRIP + 4 + size_t(y % 30) * TW + x];
    };
    std::vector<double> rgb(size_t(SS) * SS * 3);
    for (int y = 0; y < SS; ++y)
        for (int x = 0; x < SS; ++x) {
            int tx = SX + x, ty = SY + y;
            // The next letter's edge gives way to the bare sky just left of
            // it, repeated in the same dither phase, so no seam shows.
            if (tx >= AX && ty >= AY) tx = AX - 8 + (tx - AX) % 8;
            int i = index(tx, ty);
            for (int c = 0; c < 3; ++c) {
                int v = pal[size_t(3 * i + 2 - c)] >> 2;
                rgb[(size_t(y) * SS + x) * 3 + c] = (v << 2) | (v >> 4);
            }
        }
    return rgb;
}

// shrink: an n x n picture, each pixel the average of the square's area under it.
std::vector<uint8_t> shrink(const std::vector<double> &src, int n) {
    std::vector<uint8_t> out(size_t(n) * n * 3);
    double k = double(SS) / n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double acc[3] = {}, area = 0;
            for (int sy = int(y * k); sy < SS && sy < (y + 1) * k; ++sy) {
                double wy = std::min<double>(sy + 1, (y + 1) * k) - std::max<double>(sy, y * k);
                for (int sx = int(x * k); sx < SS && sx < (x + 1) * k; ++sx) {
                    double wx = std::min<double>(sx + 1, (x + 1) * k) - std::max<double>(sx, x * k);
                    for (int c = 0; c < 3; ++c)
                        acc[c] += wx * wy * src[(size_t(sy) * SS + sx) * 3 + c];
                    area += wx * wy;
                }
            }
            for (int c = 0; c < 3; ++c)
                out[(size_t(y) * n + x) * 3 + c] = uint8_t(acc[c] / area + 0.5);
        }
    return out;
}

void chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data) {
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(data.size()));
    size_t from = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(uint32_t(crc32(0, png.data() + from, uInt(png.size() - from))));
}

// png: an 8-bit RGB PNG of an n x n picture.
std::vector<uint8_t> png(const std::vector<uint8_t> &rgb, int n) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgb.begin() + long(y) * n * 3, rgb.begin() + long(y + 1) * n * 3);
    }
    uLongf len = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(len);
    compress2(z.data(), &len, raw.data(), uLong(raw.size()), 9);
    z.resize(len);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    for (int i = 0; i < 4; ++i) ihdr[size_t(i)] = ihdr[size_t(4 + i)] = uint8_t(n >> (8 * (3 - i)));
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: tavrino-mkicons START.BGF START.PAL OUTDIR\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bgf = slurp(argv[1]), pal = slurp(argv[2]);
    if (bgf.size() < size_t(20) * STRIP || pal.size() < 768) {
        std::fprintf(stderr, "tavrino-mkicons: %s or %s is too short\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<double> sq = square(bgf, pal);
    for (int n : SIZES) {
        std::string dir =
            std::string(argv[3]) + "/" + std::to_string(n) + "x" + std::to_string(n) + "/apps";
        std::filesystem::create_directories(dir);
        std::vector<uint8_t> b = png(shrink(sq, n), n);
        std::string path = dir + "/tavrino.png";
        FILE *f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
        if (!f || std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "tavrino-mkicons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
