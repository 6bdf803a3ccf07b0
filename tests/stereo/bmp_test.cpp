// The thin BMP reading and the output writing.
#include "pictures.h"

#include "platform/platform.h"
#include "stereo/bmp.h"
#include "ui/graph.h"

#include <cstring>

namespace {

using Bmp = InFolder;

TEST(BmpPadding, FourWidths) {
    EXPECT_EQ(bmp_todiv(128), 0);
    EXPECT_EQ(bmp_todiv(129), 3);
    EXPECT_EQ(bmp_todiv(130), 2);
    EXPECT_EQ(bmp_todiv(131), 1);
    EXPECT_EQ(bmp_todiv(1024), 0);
    EXPECT_EQ(bmp_todiv(1023), 1);
    EXPECT_EQ(bmp_todiv(1022), 2);
}

TEST_F(Bmp, SizeFromTheLowTwoBytesOnly) {
    Bytes b(1078, 0);
    b[18] = 0xF4, b[19] = 0x01, b[20] = 0xFF, b[21] = 0x7F; // 500, high bytes ignored
    b[22] = 0x34, b[23] = 0x92, b[24] = 0x01;               // 0x9234
    save("a.bmp", b);
    save("short.bmp", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
    int f = plat_open("a.bmp"), w = -1, h = -1;
    bmp_size(f, &w, &h);
    plat_close(f);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 0x9234);
    f = plat_open("short.bmp");
    bmp_size(f, &w, &h);
    plat_close(f);
    EXPECT_EQ(w, 7); // the bytes the file lacks read 0
    EXPECT_EQ(h, 0);
}

TEST_F(Bmp, RowsBeforeTheStartReadZero) {
    save("a.bmp", Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    int f = plat_open("a.bmp");
    uint8_t buf[6];
    struct {
        long pos;
        int n;
        Bytes want;
    } cases[] = {{2, 3, {'C', 'D', 'E'}},
                 {-3, 5, {0, 0, 0, 'A', 'B'}},
                 {-10, 4, {0, 0, 0, 0}},
                 {6, 4, {'G', 'H', 0, 0}}};
    for (auto &c : cases) {
        std::memset(buf, 0x55, sizeof buf);
        bmp_row(f, c.pos, buf, c.n);
        EXPECT_EQ(Bytes(buf, buf + c.n), c.want) << c.pos;
        EXPECT_EQ(buf[c.n], 0x55) << "nothing past n, " << c.pos;
    }
    plat_close(f);
}

TEST_F(Bmp, PaletteIsAlways256EntriesFrom54) {
    Pic p;
    p.w = 4, p.h = 300, p.entries = 16;
    p.px = [](int x, int y) { return (x * 50 + y * 3) & 255; };
    Bytes b = p.bytes();
    save("a.bmp", b);
    initgraph(false);
    int f = plat_open("a.bmp");
    bmp_palette(f);
    plat_close(f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(dac[i][0], b[56 + 4 * i] >> 2) << i;
        EXPECT_EQ(dac[i][1], b[55 + 4 * i] >> 2) << i;
        EXPECT_EQ(dac[i][2], b[54 + 4 * i] >> 2) << i;
    }
}

// The rows written, bottom first, for a test's callback.
std::vector<Bytes> rows_out;
const uint8_t *row_out(int y) {
    return rows_out[y].data();
}

TEST_F(Bmp, WrittenRowsReadBackTheSame) {
    static const uint8_t mso[4] = {0, 0, 0, 0};
    for (int w : {1024, 1023, 1022, 1021, 128, 129, 130, 131}) {
        int h = 5, pad = (4 - w % 4) % 4;
        rows_out.clear();
        std::mt19937 g(w);
        for (int y = 0; y < h; ++y) {
            Bytes r(w);
            for (uint8_t &v : r) v = uint8_t(g());
            rows_out.push_back(r);
        }
        uint8_t zaglvk[ZAGLVK_SIZE] = {};
        bmp_patch(zaglvk, w, h);
        ASSERT_EQ(bmp_write(zaglvk, w, h, row_out, mso), 0);
        Bytes b = load("stereo.bmp");
        ASSERT_EQ(b.size(), size_t(1078 + h * (w + pad))) << w;
        int f = plat_open("stereo.bmp"), rw, rh;
        bmp_size(f, &rw, &rh);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        ASSERT_EQ(bmp_todiv(rw), pad);
        long len = plat_length(f);
        for (int y = 0; y < h; ++y) {
            Bytes r(w);
            bmp_row(f, len - (y + 1) * (w + pad), r.data(), w);
            EXPECT_EQ(r, rows_out[y]) << w << " row " << y;
            for (int i = 0; i < pad; ++i) EXPECT_EQ(b[1078 + (h - y) * (w + pad) - pad + i], 0);
        }
        plat_close(f);
        for (auto &e : std::filesystem::directory_iterator("."))
            EXPECT_EQ(e.path().filename(), "stereo.bmp") << "no temporary file left";
    }
}

} // namespace
