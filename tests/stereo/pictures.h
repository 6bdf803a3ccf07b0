// Fixtures for the stereogram tests: a temporary folder per test, BMP files
// of the common layout built byte by byte, and a plain computation of what
// "stereo.bmp" must hold for them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// InFolder: every test that touches files runs in a fresh folder of its own.
class InFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        char tmpl[] = "/tmp/tavrino-stereo-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path home, dir;
};

// A picture as a test describes it; bytes() lays it out as an 8-bit BMP.
struct Pic {
    int w = 0, h = 0;
    std::function<int(int x, int y)> px = [](int, int) { return 0; }; // top row is y = 0
    std::function<int(int i, int c)> pal = [](int i, int c) { return (i * (c + 3) * 37) & 255; };
    int entries = 256;    // colour table entries written
    int extra = 0;        // bytes after the pixel data
    int height_field = 0; // a 32-bit height to write instead of h (0: h)

    Bytes bytes() const {
        int pad = (4 - w % 4) % 4;
        size_t off = 54 + 4 * size_t(entries);
        Bytes b(off + size_t(w + pad) * h + extra, 0);
        auto put32 = [&](size_t o, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(v >> (8 * i));
        };
        b[0] = 'B', b[1] = 'M';
        put32(2, uint32_t(b.size()));
        put32(10, uint32_t(off));
        put32(14, 40);
        put32(18, uint32_t(w));
        put32(22, height_field ? uint32_t(height_field) : uint32_t(h));
        b[26] = 1, b[28] = 8;
        put32(34, uint32_t(w + pad) * h);
        put32(46, uint32_t(entries));
        for (int i = 0; i < entries; ++i)
            for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = uint8_t(pal(i, c));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[off + size_t(h - 1 - y) * (w + pad) + x] = uint8_t(px(x, y));
        for (int i = 0; i < extra; ++i) b[b.size() - extra + i] = uint8_t(0xE0 + i);
        return b;
    }
};

inline void save(const std::string &name, const Bytes &b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}
inline void save(const std::string &name, const Pic &p) {
    save(name, p.bytes());
}
inline Bytes load(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline bool exists(const std::string &name) {
    return std::filesystem::exists(name);
}

// random_pic: every pixel a random byte, from a fixed seed.
inline Pic random_pic(int w, int h, unsigned seed) {
    auto px = std::make_shared<Bytes>(size_t(w) * h);
    std::mt19937 g(seed);
    for (uint8_t &v : *px) v = uint8_t(g());
    Pic p;
    p.w = w, p.h = h;
    p.px = [px, w](int x, int y) { return (*px)[size_t(y) * w + x]; };
    return p;
}

// The stereogram computed the plain way: whole files in memory, the texture
// tiled on a strip long enough on both sides that no bounds tests are needed.
struct Reference {
    int w = 0, h = 0; // output size
    std::vector<Bytes> rows;
    Bytes file;
};

inline Reference reference(const Bytes &bg, const Bytes &depth) {
    auto u16 = [](const Bytes &b, size_t o) { return b[o] | b[o + 1] << 8; };
    auto at = [](const Bytes &b, long pos) {
        return pos >= 0 && pos < long(b.size()) ? b[pos] : 0;
    };
    auto u32 = [&](const Bytes &b, size_t o) { return long(u16(b, o) | u16(b, o + 2) << 16); };
    int gor2 = u16(bg, 18), vert2 = u16(bg, 22), gor = u16(depth, 18), vert = u16(depth, 22);
    long s2 = (gor2 + 3) / 4 * 4, s = (gor + 3) / 4 * 4;
    Reference r;
    r.w = gor + gor2, r.h = vert;
    int half = r.w / 2;
    const int O = 8192; // strip index 0 sits here
    for (int y = 0; y < vert; ++y) {
        // Rows from the data offset, the bottom row first.
        long p2 = u32(bg, 10) + (vert2 - 1 - y) * s2, p = u32(depth, 10) + (vert - 1 - y) * s;
        std::vector<int> strip(2 * O);
        for (int i = -O; i < O; ++i) strip[O + i] = at(bg, p2 + ((i % gor2) + gor2) % gor2);
        auto d = [&](int j) { return j < gor ? at(depth, p + j) : 0; };
        for (int j = gor / 2; j < gor; ++j)
            for (int k = 0; k < 6; ++k) {
                int op = d(j) / 6, t = half + j + (k + 1) * gor2 - op / 2;
                strip[O + t] = strip[O + t + op];
            }
        for (int j = gor / 2; j >= 0; --j)
            for (int k = 6; k >= 0; --k) {
                int op = d(j) / 6, t = half + j - k * gor2 + op / 2;
                strip[O + t] = strip[O + t - op];
            }
        Bytes row(r.w);
        for (int m = 0; m < r.w; ++m) row[m] = uint8_t(strip[O + half + m]);
        r.rows.push_back(row);
    }
    int pad = (4 - r.w % 4) % 4;
    uint32_t data = uint32_t(r.w + pad) * vert;
    r.file.assign(bg.begin(), bg.begin() + 1078);
    auto put = [&](size_t o, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) r.file[o + i] = uint8_t(v >> (8 * i));
    };
    r.file[0] = 'B', r.file[1] = 'M';
    put(2, 1078 + data, 4), put(10, 1078, 4), put(14, 40, 4), put(18, r.w, 4), put(22, vert, 4);
    put(26, 1, 2), put(28, 8, 2), put(30, 0, 4), put(34, data, 4), put(46, 256, 4);
    for (int y = vert - 1; y >= 0; --y) {
        r.file.insert(r.file.end(), r.rows[y].begin(), r.rows[y].end());
        r.file.insert(r.file.end(), pad, 0);
    }
    return r;
}
