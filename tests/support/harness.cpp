/*
 * Runs the replay program for a test and judges the pictures it leaves behind. A test takes a
 * fresh folder, writes its input pictures there, passes a script to the replay and then loads the
 * resulting BMPs as snapshots, which it can crop, compare with each other or hold against a golden
 * image. Snapshots keep palette indices top row first, so the bottom-up row order of BMP is dealt
 * with in the reading and in the encoder used for writing. A golden comparison that fails leaves
 * pictures in the folder it was given.
 */
#include "harness.h"

#include "tools/bmp8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which read_snap then turns down by its
// size.
std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

void put_resources(const std::string &dir) {
    for (const char *f : {"start.pal", "start.bgf", "start.hlp"})
        fs::copy_file(fs::path(TAVRINO_SOURCE_DIR) / "data" / f, fs::path(dir) / f,
                      fs::copy_options::overwrite_existing);
}

// The folder is wiped at the start and not at the end, so a run's files stay for inspection until
// the same name is used again. Two tests sharing a name would delete each other's files.
std::string run_dir(const std::string &name, bool resources) {
    fs::path d = fs::path(TAVRINO_BINARY_DIR) / "test-runs" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    if (resources) put_resources(d.string());
    return d.string();
}

ReplayRun replay(const std::string &dir, const std::string &script) {
    write_bytes(dir + "/script.txt", "pass 1\n" + script); // the rebuild's poll
    // A program that hangs (on a FIFO, say) is killed, and the run fails.
    std::string cmd =
        "cd '" + dir + "' && timeout -s KILL 60 '" + TAVRINO_REPLAY + "' script.txt 2>&1";
    ReplayRun r;
    FILE *p = popen(cmd.c_str(), "r");
    // Without a pipe the result keeps its defaults: status -1 and no output.
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output has been read to its end by now; waiting earlier could hang on a child blocked by
    // a full pipe.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Little-endian: bytes 36 04 00 00 (hex) give 1078. Each char goes through uint8_t first, since a
// signed one from 0x80 up would fill the higher bits with ones.
static uint32_t u32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

bool read_snap(const std::string &path, Snap *s) {
    std::string b = read_bytes(path);
    // 1078 is 14 + 40 + 256 * 4, both headers and a full colour table, so the fixed offsets below
    // need no further size test.
    if (b.size() < 1078 || b[0] != 'B' || b[1] != 'M') return false;
    if (b[28] != 8 || b[29] != 0 || u32(b, 30) != 0) return false; // 8 bits, uncompressed
    // Read as signed, so a top-down file, whose height is negative, is refused below.
    s->w = int(int32_t(u32(b, 18)));
    s->h = int(int32_t(u32(b, 22)));
    if (s->w <= 0 || s->h <= 0) return false;
    // Rows are padded to 4 bytes: a width of 101 takes 104.
    size_t off = u32(b, 10), stride = (size_t(s->w) + 3) / 4 * 4;
    if (b.size() < off + stride * size_t(s->h)) return false;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) s->pal[i][c] = uint8_t(b[54 + 4 * i + 2 - c]);
    s->px.assign(size_t(s->w) * size_t(s->h), 0);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            s->px[size_t(y) * size_t(s->w) + size_t(x)] =
                uint8_t(b[off + size_t(s->h - 1 - y) * stride + size_t(x)]);
    return true;
}

void save_bmp(const std::string &path, const Snap &s) {
    std::vector<uint8_t> b = bmp8(s.w, s.h, s.px.data(), s.pal);
    write_bytes(path, std::string(b.begin(), b.end()));
}

void write_bmp(const std::string &path, int w, int h, const std::function<int(int, int)> &f) {
    Snap s;
    s.w = w, s.h = h;
    s.px.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.px[size_t(y) * size_t(w) + size_t(x)] = uint8_t(f(x, y));
    for (int i = 0; i < 256; ++i) s.pal[i][0] = s.pal[i][1] = s.pal[i][2] = uint8_t(i);
    save_bmp(path, s);
}

int depth_square(int x, int y) {
    return x > 80 && x < 220 && y > 25 && y < 75 ? 30 : 0;
}

// For x = 10, y = 3 this is (370 + 273 + 4) % 256 = 135.
int texture_stripes(int x, int y) {
    return (x * 37 + y * 91 + (x * y) % 13) % 256;
}

// Uses EXPECT because ASSERT cannot return from a function with a result; the test goes on with
// whatever was read.
Snap snap_in(const std::string &dir, const std::string &name) {
    Snap s;
    EXPECT_TRUE(read_snap(dir + "/" + name + ".bmp", &s)) << name;
    return s;
}

// The rectangle must lie inside s, as at() checks no bounds. Columns 10 to 19 give a width of 10.
Snap crop(const Snap &s, int l, int t, int r, int b) {
    Snap c;
    c.w = r - l + 1, c.h = b - t + 1;
    c.px.resize(size_t(c.w) * size_t(c.h));
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.px[size_t(y) * size_t(c.w) + size_t(x)] = uint8_t(s.at(l + x, t + y));
    std::copy(&s.pal[0][0], &s.pal[0][0] + 768, &c.pal[0][0]);
    return c;
}

bool same_pixels(const Snap &a, const Snap &b) {
    return a.w == b.w && a.h == b.h && a.px == b.px;
}

// write_rgb: an RGB picture through ImageMagick when it is there, else PPM.
static void write_rgb(const std::string &base, int w, int h, const std::vector<uint8_t> &rgb) {
    std::string ppm = base + ".ppm";
    std::ofstream o(ppm, std::ios::binary);
    o << "P6\n" << w << " " << h << "\n255\n";
    o.write(reinterpret_cast<const char *>(rgb.data()), std::streamsize(rgb.size()));
    o.close();
    // The PPM is removed only after a successful conversion, so one picture remains either way.
    std::string cmd = "convert '" + ppm + "' '" + base + ".png' 2>/dev/null && rm -f '" + ppm + "'";
    if (std::system(cmd.c_str()) != 0) return;
}

static std::vector<uint8_t> rgb_of(const Snap &s) {
    std::vector<uint8_t> rgb;
    rgb.reserve(s.px.size() * 3);
    for (uint8_t p : s.px) rgb.insert(rgb.end(), s.pal[p], s.pal[p] + 3);
    return rgb;
}

void expect_golden(const Snap &s, const std::string &name, const std::string &dir) {
    fs::path golden = fs::path(TAVRINO_SOURCE_DIR) / "tests" / "golden" / (name + ".bmp");
    if (const char *u = std::getenv("TAVRINO_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        fs::create_directories(golden.parent_path());
        save_bmp(golden.string(), s);
        return;
    }
    Snap g;
    ASSERT_TRUE(read_snap(golden.string(), &g))
        << "no golden image " << golden << " (make it with TAVRINO_UPDATE_GOLDEN=1)";
    // The whole palette counts: a change in an entry that no pixel uses still fails, with 0 pixels
    // reported as different.
    bool same = g.w == s.w && g.h == s.h && g.px == s.px &&
                std::equal(&g.pal[0][0], &g.pal[0][0] + 768, &s.pal[0][0]);
    if (same) return;
    std::string base = dir + "/" + name;
    write_rgb(base + ".actual", s.w, s.h, rgb_of(s));
    write_rgb(base + ".expected", g.w, g.h, rgb_of(g));
    if (g.w == s.w && g.h == s.h) {
        std::vector<uint8_t> diff(s.px.size() * 3, 0);
        long n = 0;
        for (size_t i = 0; i < s.px.size(); ++i) {
            bool d = s.px[i] != g.px[i] ||
                     !std::equal(s.pal[s.px[i]], s.pal[s.px[i]] + 3, g.pal[g.px[i]]);
            if (d) diff[3 * i] = 255, ++n;
        }
        write_rgb(base + ".diff", s.w, s.h, diff);
        ADD_FAILURE() << name << ": " << n << " pixels differ from the golden image; see " << base
                      << ".{actual,expected,diff}.png";
    } else {
        ADD_FAILURE() << name << ": size differs from the golden image";
    }
}
