/*
 * Builds and reads the files the dialog tests work on, all as whole byte strings in memory.
 * Pictures to be written go through one encoder, which takes a pixel function and a palette
 * function, so a generated picture and a saved one share the same 1078-byte header layout. The
 * reader accepts that layout and turns the rows back to top first, so a saved picture reads back
 * with the same indices and colours. Failures to make a folder or open a file for writing throw,
 * while reading reports them by an empty string or false.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

// An empty TMPDIR counts as unset. mkdtemp replaces the six X's inside t itself, so t then holds
// the real folder name.
std::string temp_dir() {
    const char *base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/tavrino-dlg-XXXXXX";
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    return t;
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream o(path, std::ios::binary);
    o << bytes;
    if (!o) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, which read_bmp then refuses as too short.
std::string read_file(const std::string &path) {
    std::ifstream i(path, std::ios::binary);
    std::ostringstream s;
    s << i.rdbuf();
    return s.str();
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Lowest byte first, as BMP stores numbers. The string must already reach at + 4, since nothing
// here grows it.
static void put32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

static std::string bmp_bytes(int w, int h, const std::function<uint8_t(int, int)> &px,
                             const std::function<uint32_t(int)> &bgr) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 8, a width of 300 stays 300.
    int stride = (w + 3) & ~3;
    // 1078 is 14 + 40 bytes of headers plus 256 palette entries of 4 bytes. The zero fill also
    // supplies the padding and the compression field at 30, which read_bmp requires to be 0.
    std::string s(1078 + size_t(stride) * size_t(h), '\0');
    s[0] = 'B', s[1] = 'M';
    put32(s, 2, uint32_t(s.size()));
    put32(s, 10, 1078);
    put32(s, 14, 40);
    put32(s, 18, uint32_t(w));
    put32(s, 22, uint32_t(h));
    s[26] = 1, s[28] = 8;
    put32(s, 34, uint32_t(stride * h));
    put32(s, 46, 256);
    for (int i = 0; i < 256; ++i) put32(s, 54 + 4 * size_t(i), bgr(i));
    // BMP keeps the bottom row first: with h = 100, row 0 lands in file row 99.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s[1078 + size_t(h - 1 - y) * size_t(stride) + size_t(x)] = char(px(x, y));
    return s;
}

void write_bmp(const std::string &path, int w, int h, const std::function<int(int, int)> &f) {
    write_file(path, bmp_bytes(
                         w, h, [&](int x, int y) { return uint8_t(f(x, y)); },
                         [](int i) { return uint32_t(i | i << 8 | i << 16); }));
}

// A palette in which the widget colours look like a grey desktop; the rest grey ramps.
static std::string made_up_palette() {
    std::string p(768, '\0');
    for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = char(i);
    struct C {
        int i, r, g, b;
    };
    const C named[] = {
        {0, 0, 0, 0},        {7, 96, 96, 96},      {10, 120, 255, 120},  {12, 255, 255, 255},
        {17, 128, 128, 128}, {22, 255, 220, 0},    {24, 255, 255, 200},  {31, 255, 255, 255},
        {32, 50, 50, 50},    {64, 150, 150, 160},  {65, 20, 20, 120},    {83, 230, 230, 230},
        {120, 70, 70, 70},   {154, 190, 190, 190}, {185, 200, 200, 200}, {250, 0, 90, 110}};
    for (const C &c : named)
        p[3 * c.i] = char(c.b), p[3 * c.i + 1] = char(c.g), p[3 * c.i + 2] = char(c.r);
    return p;
}

void write_resources(const std::string &dir) {
    const std::string data = TAVRINO_DATA_DIR;
    struct R {
        const char *name;
        std::string fallback;
    };
    const R res[] = {{"start.pal", made_up_palette()},
                     {"start.bgf", std::string()}, // a short title picture shows black
                     {"start.hlp", std::string("Help\x0c\x0b", 6)}};
    for (const R &r : res) {
        std::string from = data + "/" + r.name;
        write_file(dir + "/" + r.name, file_exists(from) ? read_file(from) : r.fallback);
    }
}

static uint32_t get32(const std::string &s, size_t at) {
    uint32_t v = 0;
    // The uint8_t cast keeps bytes from 0x80 up from sign-extending over the higher bits.
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// All checks come before the first write to *p, so a refused file leaves it unchanged. A negative
// height, which marks rows stored top first, is refused too.
bool read_bmp(const std::string &path, Picture *p) {
    std::string s = read_file(path);
    if (s.size() < 1078 || s[0] != 'B' || s[1] != 'M') return false;
    if (uint8_t(s[28]) != 8 || get32(s, 30) != 0) return false;
    uint32_t off = get32(s, 10);
    int w = int(get32(s, 18)), h = int(int32_t(get32(s, 22)));
    if (w <= 0 || h <= 0) return false;
    size_t stride = size_t((w + 3) & ~3);
    if (s.size() < off + stride * size_t(h)) return false;
    p->w = w, p->h = h;
    p->px.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->px[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t(s[off + size_t(h - 1 - y) * stride + size_t(x)]);
    // Entries are stored blue, green, red, so red (c = 0) comes from offset 2.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p->pal[i][c] = uint8_t(s[54 + 4 * size_t(i) + 2 - size_t(c)]);
    return true;
}

// The rectangle must lie inside p, because at() checks no bounds. Both edges count: 312 to 538 is
// 227 wide.
Picture crop(const Picture &p, int l, int t, int r, int b) {
    Picture c;
    c.w = r - l + 1, c.h = b - t + 1;
    c.px.resize(size_t(c.w) * size_t(c.h));
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.px[size_t(y) * size_t(c.w) + size_t(x)] = p.at(l + x, t + y);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) c.pal[i][k] = p.pal[i][k];
    return c;
}

void save_bmp(const std::string &path, const Picture &p) {
    write_file(path, bmp_bytes(
                         p.w, p.h, [&](int x, int y) { return p.at(x, y); },
                         [&](int i) {
                             return uint32_t(p.pal[i][2] | p.pal[i][1] << 8 | p.pal[i][0] << 16);
                         }));
}
