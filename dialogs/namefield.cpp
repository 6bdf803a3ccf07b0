/*
 * Edits a one-line file name in place, one key a call, and passes the keys that concern the whole
 * dialog on as action codes in happend. The text lives in the caller's buffer, but its length
 * (imach) and its width in pixels (rast) are shared by all the fields, so one field is edited at a
 * time and sbros clears both before a new name is begun. Typed characters and names picked from
 * the list both go in through put_char.
 */
#include "dialogs/namefield.h"

#include "dialogs/convert.h"
#include "dialogs/view.h"
#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int FIELD_SIZE = 9;    // text size of the name fields
constexpr int FIELD_COLOUR = 31; // the typed characters

// well_of: the screen rectangle of the well of nametoname's field op.
Place well_of(int op) {
    if (op == FIELD_VIEW) return on_screen(SLOT_VIEW, VIEW_PLACES.name.well);
    return on_screen(SLOT_CONVERT, CONVERT_PLACES.field[op - FIELD_BACKGROUND].well);
}

// put_char: steps 2 to 6 of an append: store, draw, erase the old caret, advance.
void put_char(char *kindmas, int x, int y, char c) {
    // No zero is written after it: sbros has cleared the whole buffer, and backspace clears the
    // slot it frees.
    kindmas[imach] = c;
    std::snprintf(word, sizeof word, "%c", c);
    setcolor(FIELD_COLOUR);
    outtextxy(x + rast + TEXT_GAP, y, word);
    setcolor(0);
    // With rast 24 and a character 10 wide, the character is drawn from x + 26, the caret at x +
    // 24 is blanked, and the next caret stands at x + 34.
    line(x + rast, y, x + rast, y + CARET_H);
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
    // The caret stood at the old rast, now rast + w, so the bar must reach that column too.
    setfillstyle(1, 0);
    bar(x + rast, y, x + rast + w, y + CARET_H);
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
            happend[dnum] = ACT_OK;
            return;
        }
        if (key == K_ESC) {
            happend[dnum] = ACT_CANCEL;
            return;
        }
        if (key == K_UP) {
            happend[dnum] = ACT_UP;
        } else if (key == K_DOWN) {
            happend[dnum] = ACT_DOWN;
        } else if (key == K_SPACE) {
            happend[dnum] = ACT_DONE;
        } else if (key == K_TAB && dnum == SLOT_CONVERT) {
            happend[SLOT_CONVERT] = ACT_SWITCH;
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
    if (op >= FIELD_VIEW && op <= FIELD_SOURCE) {
        // Op 1 skips the write to dela, so NO_SLOT is not used as an index.
        sbros(NO_SLOT, kindmas, 1);
        const Place w = inset(well_of(op), WELL_RIM);
        bar(w.x, w.y, w.x2, w.y2);
    }
    settextstyle(userfont, 0, FIELD_SIZE);
    for (int i = 0; i < NAME_MAX && nodin[i] != 0; ++i) put_char(kindmas, x, y, nodin[i]);
    ukaz(x + rast, y);
}
