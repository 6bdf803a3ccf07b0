// tavrino-samples OUTDIR: writes sample BACKGROUND textures and depth maps,
// each only where no file of its name is yet: the folder is the user's.
// Textures are 128 to 256 wide and 600 high; depth maps are 700 x 500, so
// every texture combines with every depth map (700 + 256 <= 1024, 500 <= 600).
// tavrino-samples --gallery OUTDIR: the depth maps of the page's Studio
// gallery instead, shapes a person knows at a glance.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/bmp8.h"

namespace {

struct Picture {
    int w, h;
    std::vector<uint8_t> px; // top row first
    uint8_t pal[256][3];     // red, green, blue
    uint8_t &at(int x, int y) { return px[size_t(y) * w + x]; }
};

Picture make(int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h, 0), {}};
    return p;
}

// save: writes a new file; 0 done, 1 a file of that name was there (left
// alone), 2 failure. "x" makes the create exclusive, so nothing is replaced.
int save(const std::string &path, const Picture &p) {
    std::vector<uint8_t> b = bmp8(p.w, p.h, p.px.data(), p.pal);
    FILE *f = std::fopen(path.c_str(), "wbx");
    if (!f) return errno == EEXIST ? 1 : 2;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose writes out what stdio still buffers, so a full disk may show only here; it comes
    // first in the test so that the file is closed even after a short write.
    if (std::fclose(f) == 0 && ok) return 0;
    std::remove(path.c_str()); // our own half-written file
    return 2;
}

// A small fixed generator, so that the samples are the same on every run.
uint32_t seed = 12345;
// Xorshift on 32 bits of state: a nonzero seed never reaches 0, where it would stick. The textures
// all draw from this one state, so one more draw anywhere changes every texture made after it.
uint32_t rnd() {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return seed;
}
double frnd() {
    return (rnd() & 0xFFFFFF) / double(0x1000000);
}

// Value noise on a lattice that wraps every `period` cells across.
struct Noise {
    int n;
    std::vector<double> v;
    explicit Noise(int cells) : n(cells), v(size_t(cells) * cells) {
        for (double &x : v) x = frnd();
    }
    double at(double x, double y) const {
        int xi = int(std::floor(x)), yi = int(std::floor(y));
        double fx = x - xi, fy = y - yi;
        // Smoothstep flattens the blend at the cell edges, so that no creases show along the
        // lattice: 0.25 becomes 0.0625 * 2.5 = 0.156.
        fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
        // The second % makes negative cells wrap too: with n = 16, cell -1 gives (-1 + 16) % 16 =
        // 15.
        auto g = [&](int i, int j) { return v[size_t(((j % n) + n) % n) * n + ((i % n) + n) % n]; };
        double a = g(xi, yi) + (g(xi + 1, yi) - g(xi, yi)) * fx;
        double b = g(xi, yi + 1) + (g(xi + 1, yi + 1) - g(xi, yi + 1)) * fx;
        return a + (b - a) * fy;
    }
};

// Five octaves, each at twice the frequency and half the weight of the one before. The weights add
// up to 0.96875, so dividing by 0.97 keeps the sum just below 1.
double fractal(const Noise &nz, double x, double y) {
    double s = 0, amp = 0.5;
    for (int o = 0; o < 5; ++o, amp *= 0.5, x *= 2, y *= 2) s += amp * nz.at(x, y);
    return s / 0.97;
}

void hsv(double hue, double s, double v, uint8_t out[3]) {
    // The whole part of hue * 6 picks one of six sectors and f is the place within it. Hue must
    // not be negative, and s and v must stay in 0 to 1, or the index and the bytes leave their
    // range. Hue 0.5 gives sector 3 with f = 0: red is p, green and blue are v, a cyan.
    hue = std::fmod(hue, 1.0) * 6;
    int i = int(hue);
    double f = hue - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r[6] = {v, q, p, p, t, v}, g[6] = {t, v, v, q, p, p}, b[6] = {p, p, t, v, v, q};
    out[0] = uint8_t(r[i] * 255), out[1] = uint8_t(g[i] * 255), out[2] = uint8_t(b[i] * 255);
}

uint8_t clamp8(double v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Textures: fine detail everywhere, so that the eyes can lock on to it.
Picture rainbow(int w, int h) {
    Picture p = make(w, h);
    // Hue runs once round the wheel while 7 * i mod 16 makes the brightness jump between
    // neighbours: 0, 7, 14, 5 and so on, all 16 levels within 16 entries.
    for (int i = 0; i < 256; ++i)
        hsv(i / 256.0, 0.85, 0.55 + 0.45 * ((i * 7) % 16) / 15.0, p.pal[i]);
    Noise nz(16);
    // The noise spans up to 400 indices, so & 255 wraps it; as the palette is a closed hue circle,
    // the wrap makes no break in hue. The low random bits add grain.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = uint8_t(int(fractal(nz, x / 24.0, y / 24.0) * 400 + (rnd() & 15)) & 255);
    return p;
}

Picture dots(int w, int h) {
    Picture p = make(w, h);
    p.pal[0][0] = 12, p.pal[0][1] = 16, p.pal[0][2] = 48;
    for (int i = 1; i < 256; ++i) hsv(frnd(), 0.55 + 0.45 * frnd(), 0.7 + 0.3 * frnd(), p.pal[i]);
    for (int n = 0; n < w * h / 6; ++n) { // overlapping round dots, wrapping across
        int cx = int(rnd() % w), cy = int(rnd() % h), r = 1 + int(rnd() % 3);
        uint8_t c = uint8_t(1 + rnd() % 255);
        // Rows past the top or bottom are dropped but columns wrap, so a dot cut at one side
        // continues on the other and the texture repeats across without a seam.
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if (y >= 0 && y < h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    p.at(((x % w) + w) % w, y) = c;
    }
    return p;
}

Picture sunset(int w, int h) {
    Picture p = make(w, h);
    // The clamps shape the ramp: index 0 gives 90, 0, 120, since green starts at -60, and index
    // 255 gives 255, 255, 200.
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        p.pal[i][0] = clamp8(90 + 400 * t);
        p.pal[i][1] = clamp8(-60 + 330 * t * t + 40 * std::sin(t * 20));
        p.pal[i][2] = clamp8(120 * (1 - t) + 200 * std::pow(t, 6));
    }
    Noise big(12), fine(24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v =
                0.6 * fractal(big, x / 40.0, y / 40.0) + 0.4 * fractal(fine, x / 9.0, y / 9.0);
            // Noise of 0.2 or less maps to 0 before the grain and 0.5 to 114, which stretches the
            // middle values, where summed noise mostly falls, over the palette.
            p.at(x, y) = clamp8((v - 0.2) * 380 + (rnd() % 40));
        }
    return p;
}

Picture marble(int w, int h) {
    Picture p = make(w, h);
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        hsv(0.45 + 0.25 * t, 0.7 - 0.4 * t * t, 0.25 + 0.75 * t, p.pal[i]);
    }
    Noise nz(20);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The noise bends the stripes by up to 6 radians. The absolute value folds the sine,
            // so each zero crossing becomes a thin dark vein; 220 plus at most 35 of grain just
            // reaches 255.
            double v =
                std::fabs(std::sin(x * 0.09 + y * 0.03 + 6 * fractal(nz, x / 20.0, y / 20.0)));
            p.at(x, y) = clamp8(v * 220 + (rnd() % 36));
        }
    return p;
}

// Depth maps: index = depth, shown in greys. 150 is a step of 25 pixels.
constexpr int DW = 700, DH = 500;

Picture depth() {
    Picture p = make(DW, DH);
    for (int i = 0; i < 256; ++i) p.pal[i][0] = p.pal[i][1] = p.pal[i][2] = uint8_t(i);
    return p;
}

Picture sphere() {
    Picture p = depth();
    double cx = DW / 2.0, cy = DH / 2.0, r = 200;
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            // Squared distance from the centre in units of the radius. The dome stands on a rim of
            // 30: at d2 = 0.75 the root is 0.5 and the depth 90, at the centre it is 150.
            double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
            if (d2 < 1) p.at(x, y) = uint8_t(30 + 120 * std::sqrt(1 - d2));
        }
    return p;
}

Picture ring() {
    Picture p = depth();
    double cx = DW / 2.0, cy = DH / 2.0, big = 160, tube = 60;
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double d = std::hypot(x - cx, y - cy) - big;
            if (std::fabs(d) < tube)
                p.at(x, y) = uint8_t(150 * std::sqrt(1 - d * d / (tube * tube)));
        }
    return p;
}

Picture steps() {
    Picture p = depth();
    // Each plate is drawn over the middle of the last, so k must rise; the fourth is 220 x 140 at
    // depth 144.
    for (int k = 1; k <= 4; ++k) {
        int mx = 60 * k, my = 45 * k;
        for (int y = my; y < DH - my; ++y)
            for (int x = mx; x < DW - mx; ++x) p.at(x, y) = uint8_t(36 * k);
    }
    return p;
}

// Letters on a 5 x 7 grid, one string of 7 rows per letter.
const char *glyph(char c) {
    switch (c) {
    case 'T':
        return "#####..#....#....#....#....#....#..";
    case 'A':
        return ".###.#...##...#######...##...##...#";
    case 'V':
        return "#...##...##...##...##...#.#.#...#..";
    case 'R':
        return "####.#...##...#####.#.#..#..#.#...#";
    case 'I':
        return ".###...#....#....#....#....#...###.";
    case 'N':
        return "#...###..##.#.##..###...##...##...#";
    case 'O':
        return ".###.#...##...##...##...##...#.###.";
    case '3':
        return "####.....#....#.###.....#....#####.";
    case 'D':
        return "####.#...##...##...##...##...#####.";
    default:
        return "...................................";
    }
}

void text(Picture &p, const char *s, int top, int cell, uint8_t v) {
    int n = 0;
    for (const char *c = s; *c; ++c) ++n;
    // A letter takes six cells, one of them a gap, and the last gap is dropped: seven letters at
    // cell 14 give 7 * 84 - 14 = 574, so left is 63. Nothing clips here, so the word must fit the
    // map.
    int width = n * 6 * cell - cell, left = (DW - width) / 2;
    for (int i = 0; i < n; ++i) {
        const char *g = glyph(s[i]);
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (g[gy * 5 + gx] == '#')
                    for (int y = 0; y < cell; ++y)
                        for (int x = 0; x < cell; ++x)
                            p.at(left + (i * 6 + gx) * cell + x, top + gy * cell + y) = v;
    }
}

Picture letters() {
    Picture p = depth();
    for (int y = 40; y < DH - 40; ++y) // a low plate behind the words
        for (int x = 30; x < DW - 30; ++x) p.at(x, y) = 30;
    text(p, "TAVRINO", 90, 14, 140);
    text(p, "3D", 310, 14, 110);
    return p;
}

// The gallery's maps: smooth shapes on a far plane, white near.
double smooth(double t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

Picture heart() {
    Picture p = depth();
    auto inside = [](double u, double v) { // the heart curve (u^2 + v^2 - 1)^3 <= u^2 v^3
        return std::pow(u * u + v * v - 1, 3) - u * u * v * v * v <= 0;
    };
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double u = (x - DW / 2.0) / 180.0, v = (DH / 2.0 + 40 - y) / 180.0;
            if (!inside(u, v)) continue;
            // How far in: the smallest heart of the same middle that holds the point,
            // as a share of the whole; domed like a cushion.
            double k = 1;
            while (k > 0.02 && inside(u / (k - 0.02), v / (k - 0.02))) k -= 0.02;
            p.at(x, y) = uint8_t(40 + 150 * std::sqrt(1 - k * k));
        }
    return p;
}

// A relief of a face: an oval head, brows, eyes set in, a nose, a mouth.
Picture face() {
    Picture p = depth();
    auto bump = [](double dx, double dy, double rx, double ry) {
        double d = dx * dx / (rx * rx) + dy * dy / (ry * ry);
        return d < 1 ? std::sqrt(1 - d) : 0.0;
    };
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double dx = x - DW / 2.0, dy = y - DH / 2.0;
            double head = bump(dx, dy, 170, 225);
            if (head <= 0) continue;
            double v = 60 + 70 * head;
            v += 18 * bump(std::fabs(dx) - 62, dy + 62, 48, 14); // brows
            v -= 22 * bump(std::fabs(dx) - 62, dy + 28, 36, 22); // eyes
            v += 20 * bump(std::fabs(dx) - 62, dy + 28, 12, 12); // the eyeballs
            v += 45 * bump(dx, dy - 30, 24 - dy / 12, 70);       // nose
            v += 16 * bump(std::fabs(dx) - 95, dy - 40, 40, 40); // cheeks
            v += 14 * bump(dx, dy - 125, 62, 12);                // lips
            v -= 10 * bump(dx, dy - 125, 52, 4);                 // between them
            p.at(x, y) = clamp8(v);
        }
    return p;
}

// A torus seen from above, tilted a little so that its far side is lower.
Picture torus() {
    Picture p = depth();
    double big = 150, tube = 70;
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double dx = x - DW / 2.0, dy = (y - DH / 2.0) * 1.25;
            double d = std::hypot(dx, dy) - big;
            if (std::fabs(d) < tube)
                p.at(x, y) = clamp8(50 + 140 * std::sqrt(1 - d * d / (tube * tube)) - 0.1 * dy);
        }
    return p;
}

// Stairs climbing from the left to the right, each tread a flat step.
Picture stairs() {
    Picture p = depth();
    const int treads = 7, left = 70, right = DW - 70;
    for (int y = 60; y < DH - 60; ++y)
        for (int x = left; x < right; ++x)
            p.at(x, y) = uint8_t(30 + 24 * ((x - left) * treads / (right - left)));
    return p;
}

Picture pyramid() {
    Picture p = depth();
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double d = std::max(std::fabs(x - DW / 2.0), std::fabs(y - DH / 2.0)) / 210.0;
            if (d < 1) p.at(x, y) = uint8_t(20 + 170 * (1 - d));
        }
    return p;
}

// Ripples spreading from the middle, as on water after a drop.
Picture ripples() {
    Picture p = depth();
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double r = std::hypot(x - DW / 2.0, y - DH / 2.0);
            double fade = 1 - smooth(r / 330);
            p.at(x, y) = clamp8(70 + 60 * fade * std::cos(r / 16));
        }
    return p;
}

// A flower of five petals, raised like a badge.
Picture flower() {
    Picture p = depth();
    const double pi = 3.14159265358979;
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            double dx = x - DW / 2.0, dy = y - DH / 2.0 - 10;
            double a = std::atan2(dx, -dy), r = std::hypot(dx, dy);
            // The edge: from 95 between the petals to 230 at their tips.
            double k = std::fabs(std::fmod(a + 2 * pi + pi / 5, 2 * pi / 5) - pi / 5) / (pi / 5);
            double edge = 230 - 135 * k;
            if (r < edge) p.at(x, y) = uint8_t(40 + 140 * smooth((edge - r) / 60));
        }
    return p;
}

} // namespace

int main(int argc, char **argv) {
    bool gallery = argc == 3 && std::string(argv[1]) == "--gallery";
    if (argc != 2 && !gallery) {
        std::fputs("usage: tavrino-samples [--gallery] OUTDIR\n", stderr);
        return 2;
    }
    std::string dir = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec); // a missing folder is made
    struct Sample {
        const char *name;
        Picture pic;
    };
    std::vector<Sample> all;
    if (gallery)
        all = {{"heart.bmp", heart()},   {"face.bmp", face()},       {"torus.bmp", torus()},
               {"stairs.bmp", stairs()}, {"pyramid.bmp", pyramid()}, {"ripples.bmp", ripples()},
               {"flower.bmp", flower()}};
    else
        all = {{"rainbow.bmp", rainbow(128, 600)},
               {"dots.bmp", dots(163, 600)},
               {"sunset.bmp", sunset(201, 600)},
               {"marble.bmp", marble(256, 600)},
               {"sphere.bmp", sphere()},
               {"ring.bmp", ring()},
               {"steps.bmp", steps()},
               {"text.bmp", letters()}};
    for (auto &a : all)
        if (save(dir + "/" + a.name, a.pic) == 2) {
            std::fprintf(stderr, "tavrino-samples: cannot write %s/%s\n", dir.c_str(), a.name);
            return 1;
        }
    return 0;
}
