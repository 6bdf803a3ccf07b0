// stereo-floor BACKGROUND DEPTH: the batch tool's job done the fastest honest
// way, the yardstick for its speed. Both inputs must be BMP files of the
// common layout (40-byte header, 256 colours, 8 bits, rows from offset 1078).
// Each is mapped, not read; the rows are computed with the synthesis's own
// tuned row loop straight into the output file's bytes, without a screen;
// "stereo.bmp" is made with one write to a temporary file and a rename. It
// checks nothing the job does not need, and prints nothing.
#include "stereo/strip.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mapped: the file's bytes, mapped for reading.
const uint8_t *mapped(const char *name) {
    int f = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (f < 0 || fstat(f, &st) != 0) _exit(5);
    void *p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, f, 0);
    if (p == MAP_FAILED) _exit(5);
    close(f);
    return static_cast<const uint8_t *>(p);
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
    const uint8_t *bg = mapped(argv[1]), *dp = mapped(argv[2]);
    int gor2 = u16(bg, 18), gor = u16(dp, 18), vert = u16(dp, 22), vert2 = u16(bg, 22);
    if (gor + gor2 > 1024 || vert > vert2 || gor2 > 256 || gor2 < 128) return 1;
    int w = gor + gor2, h = w / 2, pad = (4 - w % 4) % 4;
    long s2 = (gor2 + 3) / 4 * 4, s = (gor + 3) / 4 * 4, so = w + pad;
    size_t size = 1078 + size_t(so) * size_t(vert);
    // Fresh pages, all faulted in by one call: zero, so the row padding is too.
    void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m == MAP_FAILED) return 6;
    auto *out = static_cast<uint8_t *>(m);
    std::memcpy(out, bg, 1078);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(size)), put32(18, uint32_t(w)), put32(22, uint32_t(vert));
    put32(34, uint32_t(size - 1078)), put32(46, 256);
    uint8_t strip[STRIP_MARGIN + STRIP_SIZE + STRIP_MARGIN] = {}, *bac = strip + STRIP_MARGIN;
    for (int y = 0; y < vert; ++y) {
        tile_strip(bac, bg + 1078 + (vert2 - 1 - y) * s2, gor2);
        shift_strip(bac, dp + 1078 + (vert - 1 - y) * s, gor, gor2, h);
        std::memcpy(out + 1078 + size_t(vert - 1 - y) * size_t(so), bac + h, size_t(w));
    }
    char tmp[] = "~stfloor.tmp";
    int f = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f < 0 || write(f, out, size) != long(size) || close(f) != 0) return 6;
    return rename(tmp, "stereo.bmp") == 0 ? 0 : 6;
}
