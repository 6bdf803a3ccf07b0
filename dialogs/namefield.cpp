#include "dialogs/namefield.h"

#include "platform/platform.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int FIELD_SIZE = 9;    // text size of the name fields
constexpr int FIELD_COLOUR = 31; // the typed characters
constexpr int SLOT_H = 30;       // a character slot and the caret are 30 pixels high

constexpr uint16_t K_ENTER = 0x1C0D, K_ESC = 0x011B, K_UP = 0x4800, K_DOWN = 0x5000,
                   K_SPACE = 0x3920, K_TAB = 0x0F09, K_BACK = 0x0E08;

// The well interiors that nametoname blanks, by its selector (View, BACKGROUND, source).
struct Box {
    int l, t, r, b;
};
constexpr Box WELL[3] = {{312, 232, 538, 268}, {247, 212, 473, 248}, {247, 332, 473, 368}};

// put_char: steps 2 to 6 of an append: store, draw, erase the old caret, advance.
void put_char(char *kindmas, int x, int y, char c) {
    kindmas[imach] = c;
    std::snprintf(word, sizeof word, "%c", c);
    setcolor(FIELD_COLOUR);
    outtextxy(x + rast + 2, y, word);
    setcolor(0);
    line(x + rast, y, x + rast, y + SLOT_H);
    rast = int16_t(rast + textwidth(word));
    ++imach;
}

// backspace: blanks the last character's slot and the caret with it.
void backspace(char *kindmas, int x, int y) {
    hide_pointer();
    --imach;
    word[0] = kindmas[imach];
    word[1] = 0;
    kindmas[imach] = 0;
    int w = textwidth(word);
    rast = int16_t(rast - w);
    setfillstyle(1, 0);
    bar(x + rast, y, x + rast + w, y + SLOT_H);
    show_pointer();
}

} // namespace

char word[2];

void inputname(int dnum, char *kindmas, int x, int y) {
    settextstyle(userfont, 0, FIELD_SIZE);
    if (dela[dnum] != 1) return;
    if (plat_key_ready()) {
        uint16_t key = plat_key_read();
        if (key == K_ENTER && imach > 0) {
            happend[dnum] = 1;
            return;
        }
        if (key == K_ESC) {
            happend[dnum] = 2;
            return;
        }
        if (key == K_UP) {
            happend[dnum] = 6;
        } else if (key == K_DOWN) {
            happend[dnum] = 7;
        } else if (key == K_SPACE) {
            happend[dnum] = 8;
        } else if (key == K_TAB && dnum == 1) {
            happend[1] = 3;
        } else if (key == K_BACK && imach > 0) {
            backspace(kindmas, x, y);
        } else if (imach < NAME_MAX && whatthat(static_cast<unsigned char>(key & 255)) == 0) {
            hide_pointer();
            put_char(kindmas, x, y, char(key & 255));
            show_pointer();
        }
    }
    ukaz(x + rast, y);
}

int whatthat(unsigned char c) {
    if (c == '-' || c == '.' || c == '_' || c == '~') return 0;
    if (c >= '0' && c <= '9') return 0;
    if (c >= 'A' && c <= 'Z') return 0;
    if (c >= 'a' && c <= 'z') return 0;
    if (c >= 0x80 && c <= 0xAE) return 0; // Cyrillic capitals and а to о
    return 1;
}

void sbros(int t, char *kindmas, int op) {
    std::memset(kindmas, 0, NAME_BUF);
    imach = 0;
    rast = 0;
    if (op == 0) dela[t] = 0;
}

void nametoname(char *kindmas, int x, int y, int op) {
    setfillstyle(1, 0);
    if (op >= 0 && op <= 2) {
        sbros(128, kindmas, 1);
        const Box &w = WELL[op];
        bar(w.l, w.t, w.r, w.b);
    }
    settextstyle(userfont, 0, FIELD_SIZE);
    for (int i = 0; i < NAME_MAX && nodin[i] != 0; ++i) put_char(kindmas, x, y, nodin[i]);
    ukaz(x + rast, y);
}
