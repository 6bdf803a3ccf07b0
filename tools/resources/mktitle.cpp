// mktitle: draws the title picture "start.bgf" from its description and the
// palette source.
// Usage: tavrino-mktitle title.txt palette.txt start.bgf [preview.bmp]
// Output: the 940 x 600 picture as 20 screen blocks of 940 x 30 (width - 1
// and height - 1 as 16-bit little-endian words, then the rows). The optional
// preview is the whole picture as an 8-bit BMP in the palette's colours.
//
// Everything is computed, nothing is read but the two sources: the letters
// come from our own stroke font, noise from a fixed integer hash, so the
// picture is the same byte for byte on every machine.
#include "palette.h"
#include "strokefont.h"
#include "tools/bmp8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int W = 940, H = 600; // the picture
constexpr int STRIP = 30;       // rows of one screen block

uint8_t img[H][W];

// One element of the description: its kind and its attributes.
struct Element {
    std::string kind;
    std::map<std::string, std::string> at;
    int line = 0;
    double num(const std::string &k, double def) const {
        auto it = at.find(k);
        return it == at.end() ? def : std::stod(it->second);
    }
    std::string str(const std::string &k, const std::string &def = "") const {
        auto it = at.find(k);
        return it == at.end() ? def : it->second;
    }
};

// Description lines: KIND name value name value ...; a value with spaces is
// written in double quotes; '#' outside quotes starts a comment.
bool read_description(const std::string &path, std::vector<Element> *out, std::string *err) {
    std::ifstream in(path);
    if (!in) {
        *err = "cannot open " + path;
        return false;
    }
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::vector<std::string> tok;
        for (size_t i = 0; i < text.size();) {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                size_t e = text.find('"', i + 1);
                if (e == std::string::npos) {
                    *err = "line " + std::to_string(line) + ": unclosed quote";
                    return false;
                }
                tok.push_back(text.substr(i + 1, e - i - 1));
                i = e + 1;
            } else {
                size_t e = text.find_first_of(" \t\r#", i);
                if (e == std::string::npos) e = text.size();
                tok.push_back(text.substr(i, e - i));
                i = e;
            }
        }
        if (tok.empty()) continue;
        if (tok.size() % 2 == 0) {
            *err = "line " + std::to_string(line) + ": attributes come in name value pairs";
            return false;
        }
        Element e;
        e.kind = tok[0];
        e.line = line;
        for (size_t i = 1; i + 1 < tok.size(); i += 2) e.at[tok[i]] = tok[i + 1];
        out->push_back(e);
    }
    return true;
}

// bayer: the 8 x 8 ordered-dither threshold at (x, y), in [0, 1).
double bayer(int x, int y) {
    static const int m[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    return (m[y & 7][x & 7] + 0.5) / 64.0;
}

// shade: the entry of ramp r for level v (0 darkest, 1 lightest), dithered
// between neighbouring entries so gradients show no bands.
uint8_t shade(const Ramp &r, double v, int x, int y) {
    v = std::clamp(v, 0.0, 1.0) * (r.size() - 1);
    int i = int(std::floor(v + bayer(x, y) - 0.5 + 0.5 / 64));
    i = std::clamp(i, 0, r.size() - 1);
    return uint8_t(r.first + i);
}

// hash: a fixed integer hash of a lattice point, in [0, 1).
double hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// noise: smooth value noise with features about `scale` pixels across.
double noise(double x, double y, double scale, uint32_t seed) {
    x /= scale;
    y /= scale;
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    double c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Nearest point of a set of centre lines to a pixel.
struct Near {
    double d, dx, dy; // distance and the vector from the nearest point
};

Near nearest(const Strokes &s, double x, double y) {
    Near best{1e9, 0, 0};
    for (const Seg &g : s.segs) {
        // A segment whose box lies farther away than the best so far cannot win.
        if (x < std::min(g.x1, g.x2) - best.d || x > std::max(g.x1, g.x2) + best.d ||
            y < std::min(g.y1, g.y2) - best.d || y > std::max(g.y1, g.y2) + best.d)
            continue;
        double vx = g.x2 - g.x1, vy = g.y2 - g.y1;
        double len2 = vx * vx + vy * vy;
        double t = len2 > 0 ? ((x - g.x1) * vx + (y - g.y1) * vy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        double dx = x - (g.x1 + t * vx), dy = y - (g.y1 + t * vy);
        double d = std::sqrt(dx * dx + dy * dy);
        if (d < best.d) best = {d, dx, dy};
    }
    return best;
}

// A text element laid out, with the pen radius in pixels.
struct Text {
    Strokes s;
    double radius = 0, top = 0, bottom = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0; // box that holds the ink, outline and shadow
};

bool lay_text(const Element &e, Text *t, std::string *err) {
    double unit = e.num("unit", 10), pen = e.num("pen", 1), base = e.num("baseline", 100);
    std::string bad;
    Strokes probe;
    if (!layout(e.str("text"), 0, base, unit, pen, &probe, &bad)) {
        *err = "line " + std::to_string(e.line) + ": no glyph for character " + bad;
        return false;
    }
    double left = e.num("x", (W - probe.width) / 2);
    layout(e.str("text"), left, base, unit, pen, &t->s, &bad);
    t->radius = pen * unit / 2;
    t->top = base - 7.5 * unit;
    t->bottom = base;
    double m = t->radius + e.num("outline", 2) + e.num("shadow", 0) + e.num("soft", 0) + 2;
    t->x0 = left - m;
    t->x1 = left + t->s.width + m;
    t->y0 = base - 7.5 * unit - m;
    t->y1 = base + 2.5 * unit + m;
    return true;
}

bool need_ramp(const Palette &pal, const Element &e, const std::string &key, const Ramp **r,
               std::string *err) {
    *r = find_ramp(pal, e.str(key));
    if (!*r) *err = "line " + std::to_string(e.line) + ": unknown ramp \"" + e.str(key) + "\"";
    return *r != nullptr;
}

// The drawing state shared by the elements.
struct Scene {
    double shadow[H][W]; // how much a text darkens the background, 0 to 1
    int horizon = H;     // first row of the floor
};
Scene scene;

// sky: the background above the horizon, dark at the top, bright at the horizon,
// with a glow behind the title; below the horizon, a dark floor.
void draw_sky(const Element &e, const Ramp &r) {
    double top = e.num("top", 0.05), hor = e.num("horizon", 0.8), floor = e.num("floor", 0.1);
    double gx = e.num("glowx", W / 2.0), gy = e.num("glowy", 150);
    double grx = e.num("glowrx", 400), gry = e.num("glowry", 150), glow = e.num("glow", 0.3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double v;
            if (y < scene.horizon) {
                double f = double(y) / scene.horizon;
                v = top + (hor - top) * std::pow(f, 2.6);
                double dx = (x - gx) / grx, dy = (y - gy) / gry;
                v += glow * std::exp(-(dx * dx + dy * dy));
            } else {
                double f = double(y - scene.horizon) / (H - scene.horizon);
                v = floor + (hor - floor) * std::pow(1 - f, 8) * 0.6;
            }
            v *= 1 - 0.75 * scene.shadow[y][x];
            img[y][x] = shade(r, v, x, y);
        }
}

// floor: a grid in perspective below the horizon, fading into the distance.
void draw_floor(const Element &e, const Ramp &r) {
    int h = scene.horizon;
    double cx = e.num("vanish", W / 2.0), across = e.num("across", 90), deep = e.num("deep", 900);
    for (int y = h + 1; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double dy = y - h;
            // Radial lines x = cx + k * step * dy, measured across the line;
            // rows where deep / dy is a whole number. Lines closer together
            // than a few pixels fade out instead of filling the distance with moire.
            double step = 40.0 / across;
            double k = std::round((x - cx) / (step * dy));
            double slope = std::sqrt(1 + k * step * k * step);
            double pu = std::fabs((x - cx) - k * step * dy) / slope, gu = step * dy / slope;
            double w = deep / dy, dw = deep / (dy * dy);
            double pw = std::fabs(w - std::round(w)) / dw;
            double su = std::clamp((gu - 3) / 6, 0.0, 1.0);
            double sw = std::clamp((1 / dw - 2.5) / 5, 0.0, 1.0);
            double line =
                std::max(su * std::clamp(1.2 - pu, 0.0, 1.0), sw * std::clamp(1.2 - pw, 0.0, 1.0));
            double fade = std::pow(dy / (H - h), 0.5);
            double v = line * fade;
            if (v > 0.3)
                img[y][x] = shade(r, 0.25 + 0.75 * v * (1 - 0.75 * scene.shadow[y][x]), x, y);
        }
}

// band: a strip of single-image stereogram, a textured surface that hides a
// shape (a text raised off the strip) for a viewer who looks through it.
bool draw_band(const Element &e, const Palette &pal, std::string *err) {
    const Ramp *ra = find_ramp(pal, e.str("ramp1")), *rb = find_ramp(pal, e.str("ramp2"));
    const Ramp *edge = find_ramp(pal, e.str("edge"));
    if (!ra || !rb || !edge) {
        *err = "line " + std::to_string(e.line) + ": band needs ramp1, ramp2 and edge";
        return false;
    }
    int top = int(e.num("top", 250)), height = int(e.num("height", 100));
    int period = int(e.num("period", 96)), depth = int(e.num("depth", 12));
    Element hidden = e;
    hidden.at["baseline"] = e.str("hbaseline", std::to_string(top + height * 0.8));
    hidden.at["outline"] = "0";
    Text t;
    if (!lay_text(hidden, &t, err)) return false;
    double reach = t.radius * e.num("swell", 1.6);
    std::vector<uint8_t> row(W);
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < W; ++x) {
            double d = nearest(t.s, x, y).d;
            double z = d < reach ? std::sqrt(1 - (d / reach) * (d / reach)) : 0;
            int sep = period - int(std::lround(depth * z));
            if (x >= sep) {
                row[size_t(x)] = row[size_t(x - sep)];
            } else {
                double n = 0.65 * noise(x, y, 3.0, 11) + 0.35 * noise(x, y, 7.0, 12);
                bool hue = noise(x, y, 13.0, 13) > 0.5;
                row[size_t(x)] = shade(hue ? *ra : *rb, 0.1 + 0.9 * n, x, y);
            }
        }
        std::copy(row.begin(), row.end(), img[y]);
    }
    // Bright rules above and below, with a dark line outside each.
    for (int x = 0; x < W; ++x) {
        img[top - 2][x] = shade(*edge, 1.0, x, top - 2);
        img[top - 1][x] = uint8_t(0);
        img[top + height][x] = uint8_t(0);
        img[top + height + 1][x] = shade(*edge, 1.0, x, top + height + 1);
    }
    return true;
}

// Adds a text's drop shadow to the scene's shadow map.
void cast_shadow(const Element &e, const Text &t) {
    double off = e.num("shadow", 0), soft = e.num("soft", 3);
    if (off <= 0) return;
    for (int y = std::max(0, int(t.y0)); y < std::min(H, int(t.y1)); ++y)
        for (int x = std::max(0, int(t.x0)); x < std::min(W, int(t.x1)); ++x) {
            double d = nearest(t.s, x - off, y - off).d;
            double s = std::clamp((t.radius + soft - d) / (2 * soft), 0.0, 1.0);
            scene.shadow[y][x] = std::max(scene.shadow[y][x], s);
        }
}

// text: letters as lit round tubes (title) or flat with a gradient from top to
// bottom (smaller lines), with a dark outline.
bool draw_text(const Element &e, const Text &t, const Palette &pal, std::string *err) {
    const Ramp *fill, *rim;
    if (!need_ramp(pal, e, "ramp", &fill, err) || !need_ramp(pal, e, "outline_ramp", &rim, err))
        return false;
    bool tube = e.str("style") == "tube";
    double outline = e.num("outline", 2);
    // Light from the upper left and in front.
    double lx = -0.45, ly = -0.6, lz = 0.66;
    double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ln, ly /= ln, lz /= ln;
    double hx = lx, hy = ly, hz = lz + 1, hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hn, hy /= hn, hz /= hn;
    for (int y = std::max(0, int(t.y0)); y < std::min(H, int(t.y1)); ++y)
        for (int x = std::max(0, int(t.x0)); x < std::min(W, int(t.x1)); ++x) {
            Near n = nearest(t.s, x, y);
            if (n.d < t.radius) {
                double v;
                if (tube) {
                    double nx = n.dx / t.radius, ny = n.dy / t.radius;
                    double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                    double diff = std::max(0.0, nx * lx + ny * ly + nz * lz);
                    double spec = std::pow(std::max(0.0, nx * hx + ny * hy + nz * hz), 30);
                    double along = (y - t.top) / (t.bottom - t.top); // darker toward the foot
                    v = 0.1 + 0.62 * diff + 0.45 * spec - 0.12 * along;
                } else {
                    v = 1.0 - 0.75 * std::clamp((y - t.top) / (t.bottom - t.top), 0.0, 1.0);
                }
                img[y][x] = shade(*fill, v, x, y);
            } else if (n.d < t.radius + outline) {
                img[y][x] = shade(*rim, e.num("outline_level", 0.3), x, y);
            }
        }
    return true;
}

// frame: a light line round the picture with a dark one inside it.
void draw_frame(const Ramp &r) {
    for (int x = 0; x < W; ++x) {
        img[0][x] = img[H - 1][x] = shade(r, 0.6, x, 0);
        img[1][x] = img[H - 2][x] = 0;
    }
    for (int y = 0; y < H; ++y) {
        img[y][0] = img[y][W - 1] = shade(r, 0.6, 0, y);
        if (y > 0 && y < H - 1) img[y][1] = img[y][W - 2] = 0;
    }
}

bool draw(const std::vector<Element> &desc, const Palette &pal, std::string *err) {
    std::vector<Text> texts(desc.size());
    for (size_t i = 0; i < desc.size(); ++i) {
        const Element &e = desc[i];
        if (e.kind == "title" || e.kind == "line") {
            if (!lay_text(e, &texts[i], err)) return false;
            cast_shadow(e, texts[i]);
        }
        if (e.kind == "floor") scene.horizon = int(e.num("horizon", H));
    }
    for (size_t i = 0; i < desc.size(); ++i) {
        const Element &e = desc[i];
        const Ramp *r = nullptr;
        if (e.kind == "sky") {
            if (!need_ramp(pal, e, "ramp", &r, err)) return false;
            draw_sky(e, *r);
        } else if (e.kind == "floor") {
            if (!need_ramp(pal, e, "ramp", &r, err)) return false;
            draw_floor(e, *r);
        } else if (e.kind == "band") {
            if (!draw_band(e, pal, err)) return false;
        } else if (e.kind == "title" || e.kind == "line") {
            if (!draw_text(e, texts[i], pal, err)) return false;
        } else if (e.kind == "frame") {
            if (!need_ramp(pal, e, "ramp", &r, err)) return false;
            draw_frame(*r);
        } else {
            *err = "line " + std::to_string(e.line) + ": unknown element \"" + e.kind + "\"";
            return false;
        }
    }
    return true;
}

void put16(std::vector<uint8_t> &v, unsigned n) {
    v.push_back(uint8_t(n & 0xFF));
    v.push_back(uint8_t(n >> 8));
}

std::vector<uint8_t> strips() {
    std::vector<uint8_t> out;
    for (int k = 0; k < H / STRIP; ++k) {
        put16(out, W - 1);
        put16(out, STRIP - 1);
        for (int y = k * STRIP; y < (k + 1) * STRIP; ++y) out.insert(out.end(), img[y], img[y] + W);
    }
    return out;
}

// preview: the picture as an 8-bit BMP, rows bottom-up, in the palette's colours
// as the program shows them (six bits a component).
std::vector<uint8_t> preview(const Palette &pal) {
    uint8_t six[256][3];
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) {
            unsigned v = pal.rgb[i][k] >> 2;
            six[i][k] = uint8_t(v << 2 | v >> 4);
        }
    return bmp8(W, H, &img[0][0], six);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s title.txt palette.txt start.bgf [preview.bmp]\n", argv[0]);
        return 2;
    }
    std::vector<Element> desc;
    Palette pal;
    std::string err;
    if (!read_description(argv[1], &desc, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    if (!read_palette(argv[2], &pal, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], err.c_str());
        return 1;
    }
    if (!draw(desc, pal, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    if (!write_file(argv[3], strips(), &err) ||
        (argc == 5 && !write_file(argv[4], preview(pal), &err))) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    return 0;
}
