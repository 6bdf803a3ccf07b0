// stereo-floor BACKGROUND DEPTH: the batch tool's job with the fewest system
// calls, the yardstick for its speed. Both inputs must be BMP files of the
// common layout (40-byte header, 256 colours, 8 bits, rows from offset 1078).
// Each is read whole with one read; the rows are computed as the program
// computes them, without a screen; "stereo.bmp" is made with one write to a
// temporary file and a rename. It checks nothing the job does not need.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// whole: the file's bytes, read with one read.
uint8_t *whole(const char *name, long *n) {
    int f = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (f < 0 || fstat(f, &st) != 0) std::exit(5);
    auto *b = static_cast<uint8_t *>(std::malloc(size_t(st.st_size) + 1));
    if (!b || read(f, b, size_t(st.st_size)) != st.st_size) std::exit(5);
    close(f);
    *n = long(st.st_size);
    return b;
}

int u16(const uint8_t *b, int at) {
    return b[at] | b[at + 1] << 8;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: stereo-floor BACKGROUND DEPTH\n", stderr);
        return 2;
    }
    long nb, nd;
    uint8_t *bg = whole(argv[1], &nb), *dp = whole(argv[2], &nd);
    int gor2 = u16(bg, 18), gor = u16(dp, 18), vert = u16(dp, 22);
    if (gor + gor2 > 1024 || vert > u16(bg, 22) || gor2 > 256 || gor2 < 128) return 1;
    int w = gor + gor2, h = w / 2, pad = (4 - w % 4) % 4, vert2 = u16(bg, 22);
    long s2 = (gor2 + 3) / 4 * 4, s = (gor + 3) / 4 * 4, so = w + pad;
    size_t size = 1078 + size_t(so) * size_t(vert);
    auto *out = static_cast<uint8_t *>(std::calloc(size, 1));
    if (!out) return 6;
    std::memcpy(out, bg, 1078);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(size)), put32(18, uint32_t(w)), put32(22, uint32_t(vert));
    put32(34, uint32_t(size - 1078)), put32(46, 256);
    uint8_t bac[2048];
    for (int y = 0; y < vert; ++y) {
        const uint8_t *proc = bg + 1078 + (vert2 - 1 - y) * s2,
                      *ris = dp + 1078 + (vert - 1 - y) * s;
        for (int r = 0; r < 2048 / gor2; ++r) std::memcpy(bac + r * gor2, proc, size_t(gor2));
        for (int j = gor / 2; j < gor; ++j) {
            int op = ris[j] / 6;
            for (int r = 0; r <= 5; ++r) {
                int t = h + j + (r + 1) * gor2 - op / 2;
                if (t + op < w + 2 * h) bac[t] = bac[t + op];
            }
        }
        for (int j = gor / 2; j >= 0; --j) {
            int op = ris[j] / 6;
            for (int r = 6; r >= 0; --r) {
                int t = h + j - r * gor2 + op / 2;
                if (t - op > 0) bac[t] = bac[t - op];
            }
        }
        std::memcpy(out + 1078 + size_t(vert - 1 - y) * size_t(so), bac + h, size_t(w));
    }
    char tmp[] = "~stfloor.tmp";
    int f = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f < 0 || write(f, out, size) != long(size) || close(f) != 0) return 6;
    return rename(tmp, "stereo.bmp") == 0 ? 0 : 6;
}
