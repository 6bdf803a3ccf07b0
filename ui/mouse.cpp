/*
 * Keeps a drawn pointer on the screen by saving the block under it in curs and putting that block
 * back before the pointer moves. m_pos polls the driver into mouse, then mike compares that with
 * mox and moy and redraws if they differ. first_show must come before mike or hide_pointer, since
 * these put back whatever curs holds. Other drawing under the pointer belongs between hide_pointer
 * and show_pointer, or a stale block would later overwrite it.
 */
#include "ui/mouse.h"

#include "platform/platform.h"
#include "ui/graph.h"

MOUSE mouse;
int16_t wheel_notch;
int16_t mox, moy;
uint8_t curs[244];

const uint8_t strelka[19 * 11] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, //
    2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, //
    2, 3, 2, 2, 1, 0, 0, 0, 0, 0, 0, //
    2, 3, 2, 2, 2, 1, 0, 0, 0, 0, 0, //
    2, 3, 3, 2, 2, 2, 1, 0, 0, 0, 0, //
    2, 3, 3, 2, 2, 2, 2, 1, 0, 0, 0, //
    2, 3, 3, 3, 2, 2, 2, 2, 1, 0, 0, //
    2, 3, 3, 3, 2, 2, 2, 2, 2, 1, 0, //
    2, 3, 3, 2, 1, 1, 1, 1, 1, 1, 1, //
    2, 3, 2, 1, 3, 2, 1, 0, 0, 0, 0, //
    2, 2, 1, 2, 2, 3, 2, 1, 0, 0, 0, //
    2, 1, 0, 0, 2, 3, 2, 1, 0, 0, 0, //
    1, 0, 0, 0, 0, 2, 3, 2, 1, 0, 0, //
    0, 0, 0, 0, 0, 2, 3, 2, 1, 0, 0, //
    0, 0, 0, 0, 0, 0, 2, 3, 2, 1, 0, //
    0, 0, 0, 0, 0, 0, 0, 2, 2, 1, 0, //
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, //
};

int mouse_init() {
    int ax = plat_mouse_reset();
    if (ax == 0) return 0;
    plat_mouse_range_y(0, 768);
    plat_mouse_range_x(0, 1012);
    plat_mouse_set_pos(10, 10);
    plat_mouse_ratio(3, 3);
    return ax;
}

void m_pos() {
    int x, y, b;
    plat_mouse_poll(&x, &y, &b);
    mouse.x = int16_t(x);
    mouse.y = int16_t(y);
    mouse.b1 = int16_t(b & 1);
    mouse.b2 = int16_t(b & 2);
    wheel_notch = int16_t(plat_mouse_wheel());
}

void cur(int x, int y) {
    static const int colour[4] = {0, 0, 12, 17};
    for (int i = 0; i < 19; ++i)
        for (int j = 0; j < 11; ++j)
            if (int v = strelka[i * 11 + j]) putpixel(x + j, y + i, colour[v]);
}

void mike() {
    if (mouse.x != mox || mouse.y != moy) {
        // Restoring comes before saving, so that the old pointer does not end up in the new block
        // when the two overlap.
        putimage(mox, moy, curs, 0);
        getimage(mouse.x, mouse.y, mouse.x + 11, mouse.y + 19, curs);
        cur(mouse.x, mouse.y);
    }
    mox = mouse.x;
    moy = mouse.y;
}

int press(int i) {
    // With i nonzero a waiting key is read here whichever it is, so a caller that needs other keys
    // must pass 0.
    if (i != 0 && plat_key_ready() && plat_key_read() == 0x011B) return 1;
    if (mouse.b2 != 0) return 1;
    return 0;
}

int internal(int x1, int y1, int x2, int y2) {
    return x1 < mouse.x && mouse.x < x2 && y1 < mouse.y && mouse.y < y2;
}

void hide_pointer() {
    putimage(mox, moy, curs, 0);
}

void show_pointer() {
    getimage(mox, moy, mox + 11, moy + 19, curs);
    cur(mox, moy);
}

void first_show() {
    getimage(mouse.x, mouse.y, mouse.x + 11, mouse.y + 19, curs);
    cur(mouse.x, mouse.y);
    mox = mouse.x;
    moy = mouse.y;
}
