/*
 * Draws into the shared screen array and reports to video_mark just the area around pixels that
 * change value, so redrawing the same thing marks nothing. bar, putrow and putimage clip first and
 * then go through put_span, while putpixel and outtextxy test pixel by pixel. Colours and text
 * size are plain globals that the setters leave for the next drawing call. asmpalette treats the
 * DAC alike, raising dac_dirty on a real change. Drawing needs no open display, but initgraph
 * clears the screen, so it comes first.
 */
#include "ui/graph.h"

#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <utility>

int cur_color = 15;
int fill_color = 15;
int text_size = 6;
int16_t userfont;

static bool shown = false; // the display is open

// put_span: writes n bytes of src (or n copies of fill when src is null) into
// row y from column x, and marks only the part whose values change, so a
// drawing that repeats what is there (the caret on every pass) costs no
// present.
static void put_span(int y, int x, int n, const uint8_t *src, uint8_t fill) {
    uint8_t *row = &screen[y][x];
    int a = 0, b = n - 1;
    if (src) {
        while (a < n && row[a] == src[a]) ++a;
        // Getting past this means that a difference exists, so the backward scan stops without a
        // bound of its own. With 5 5 5 5 on the screen and 5 7 5 9 in src, a is 1 and b is 3, and
        // columns 1 to 3 are copied and marked.
        if (a == n) return;
        while (row[b] == src[b]) --b;
        std::memcpy(row + a, src + a, size_t(b - a + 1));
    } else {
        while (a < n && row[a] == fill) ++a;
        if (a == n) return;
        while (row[b] == fill) --b;
        std::memset(row + a, fill, size_t(b - a + 1));
    }
    video_mark(x + a, y, x + b, y);
}

int initgraph(bool show) {
    video_clear();
    if (show) {
        if (plat_video_open() != 0) return 1;
        shown = true;
    }
    return 0;
}

void closegraph() {
    if (shown) plat_video_close();
    shown = false;
}

void setcolor(int c) {
    cur_color = c & 255;
}

void setfillstyle(int, int c) {
    fill_color = c & 255;
}

void bar(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    if (r > SCR_W - 1) r = SCR_W - 1;
    if (b > SCR_H - 1) b = SCR_H - 1;
    // A bar wholly off the screen comes out of the clamps reversed: columns -10 to -5 become l =
    // 0, r = -5.
    if (l > r || t > b) return;
    for (int y = t; y <= b; ++y) put_span(y, l, r - l + 1, nullptr, uint8_t(fill_color));
}

void line(int x1, int y1, int x2, int y2) {
    if (y1 == y2 || x1 == x2) { // the common case: edges of panels and buttons
        // bar paints in fill_color, so that is lent the line colour and put back for the caller's
        // next bar.
        int save = fill_color;
        fill_color = cur_color;
        bar(x1, y1, x2, y2);
        fill_color = save;
        return;
    }
    // Bresenham's line with dy kept negative. e2 is taken once per pixel, so both steps can follow
    // from it and make a diagonal move: (0, 0) to (4, 2) plots (0, 0), (1, 1), (2, 1), (3, 2), (4,
    // 2).
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        putpixel(x1, y1, cur_color);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

void settextstyle(int, int, int n) {
    text_size = n;
}

void outtextxy(int x, int y, const char *s) {
    int pen = x;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        const PlatGlyph *g = plat_font_glyph(text_size, *p);
        int gx = pen + g->left, gy = y + g->top;
        for (int j = 0; j < g->h; ++j) {
            int yy = gy + j;
            if (yy < 0 || yy >= SCR_H) continue;
            const uint8_t *row = g->bits + j * g->w;
            for (int i = 0; i < g->w; ++i) {
                int xx = gx + i;
                if (row[i] && xx >= 0 && xx < SCR_W && screen[yy][xx] != uint8_t(cur_color)) {
                    screen[yy][xx] = uint8_t(cur_color);
                    video_mark(xx, yy, xx, yy);
                }
            }
        }
        pen += g->advance;
    }
}

int textwidth(const char *s) {
    int w = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        w += plat_font_glyph(text_size, *p)->advance;
    return w;
}

void putpixel(int x, int y, int c) {
    // A negative coordinate turns into a huge unsigned one, so one comparison rejects both sides.
    if (unsigned(x) >= unsigned(SCR_W) || unsigned(y) >= unsigned(SCR_H)) return;
    if (screen[y][x] == uint8_t(c)) return;
    screen[y][x] = uint8_t(c);
    video_mark(x, y, x, y);
}

int getpixel(int x, int y) {
    if (unsigned(x) >= unsigned(SCR_W) || unsigned(y) >= unsigned(SCR_H)) return 0;
    return screen[y][x];
}

void putrow(int x, int y, const uint8_t *p, int n) {
    if (unsigned(y) >= unsigned(SCR_H)) return;
    // With x = -3 and n = 10, columns 0 to 6 are drawn from p + 3; an n of 0 or less leaves l >=
    // r.
    int l = x < 0 ? 0 : x, r = x + n > SCR_W ? SCR_W : x + n; // columns l .. r - 1
    if (l >= r) return;
    put_span(y, l, r - l, p + (l - x), 0);
}

void getrow(int x, int y, uint8_t *p, int n) {
    if (n <= 0) return;
    std::memset(p, 0, size_t(n));
    if (unsigned(y) >= unsigned(SCR_H)) return;
    int l = x < 0 ? 0 : x, r = x + n > SCR_W ? SCR_W : x + n;
    if (l < r) std::memcpy(p + (l - x), &screen[y][l], size_t(r - l));
}

const uint8_t *screen_row(int x, int y, int n) {
    if (unsigned(y) >= unsigned(SCR_H) || x < 0 || n < 0 || x + n > SCR_W) return nullptr;
    return &screen[y][x];
}

void rows_ahead(int y, int n) {
    if (y < 0) n += y, y = 0;
    if (y + n > SCR_H) n = SCR_H - y;
    if (n > 0) plat_prefault(screen[y], long(n) * SCR_W);
}

unsigned imagesize(int l, int t, int r, int b) {
    return 4u + unsigned(r - l + 1) * unsigned(b - t + 1);
}

void getimage(int l, int t, int r, int b, void *buf) {
    uint8_t *p = static_cast<uint8_t *>(buf);
    int w = r - l + 1, h = b - t + 1;
    // The header keeps width - 1 and height - 1, low byte first: a 12 x 20 block starts 11, 0, 19,
    // 0, and putimage adds the 1 back.
    p[0] = uint8_t(w - 1), p[1] = uint8_t((w - 1) >> 8);
    p[2] = uint8_t(h - 1), p[3] = uint8_t((h - 1) >> 8);
    p += 4;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) *p++ = uint8_t(getpixel(x, y));
}

void putimage(int x, int y, const void *buf, int) {
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    int w = (p[0] | p[1] << 8) + 1, h = (p[2] | p[3] << 8) + 1;
    p += 4;
    int l = x < 0 ? 0 : x, r = x + w - 1 > SCR_W - 1 ? SCR_W - 1 : x + w - 1;
    // p moves on by a whole row even when the row is skipped, so the rows that are drawn stay in
    // step with the buffer.
    for (int j = 0; j < h; ++j, p += w) {
        int yy = y + j;
        if (yy < 0 || yy >= SCR_H || l > r) continue;
        put_span(yy, l, r - l + 1, p + (l - x), 0);
    }
}

void asmpalette(int color, int r, int g, int b) {
    uint8_t *e = dac[color & 255];
    uint8_t v[3] = {uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
    if (e[0] == v[0] && e[1] == v[1] && e[2] == v[2]) return;
    e[0] = v[0], e[1] = v[1], e[2] = v[2];
    dac_dirty = true;
}
