#include "dialogs/help.h"

#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

constexpr int LAST_PAGE = 6;    // pages 0 to 6 can be shown
constexpr char END_PAGE = 0x0B; // end of a page in the help text
constexpr char END_LINE = 0x0C; // end of a line
constexpr int LINE_H = 20;      // distance between the lines of a page
constexpr int TURN_MS = 50;     // the turning button stays pressed this long

const HelpPlaces HELP_PLACES = {
    .text = {20, 20},
    .page = {8, 8, 810, 440},
    .ok = {345, 450, 475, 480},
    .back = {120, 450, 250, 480},
    .next = {570, 450, 700, 480},
};

void help(int x, int y) {
    const HelpPlaces &h = HELP_PLACES;
    panel(SLOT_HELP, x, y);
    readik(x + h.text.x, y + h.text.y);
    button(moved(h.ok, x, y), "OK", 0);
    button(moved(h.back, x, y), "Back", 0);
    button(moved(h.next, x, y), "Next", 0);
}

void readik(int x, int y) {
    settextstyle(userfont, 0, 6);
    int32_t pos = 0;
    // A page beyond the text's pages starts at its end and draws nothing.
    for (int pages = 0; pages < losk && pos < nestr; ++pos)
        if (helpmas[pos] == END_PAGE) ++pages;
    int line_no = 0, offset = 0;
    char word[2] = {0, 0};
    for (; pos < nestr; ++pos) {
        char c = helpmas[pos];
        if (c == END_PAGE) break;
        if (c == END_LINE) {
            ++line_no;
            offset = 0;
            continue;
        }
        word[0] = c;
        textik(x + offset, y + LINE_H * line_no, word);
        offset += textwidth(word);
    }
}

void help_ok() {
    close_under(SLOT_HELP, HELP_PLACES.ok, "OK");
    dela[SLOT_HELP] = 0;
    happend[SLOT_HELP] = ACT_NONE;
}

// turn: the page turn of Back or Next, with its button at the offsets b.
static void turn(const Place &b, const char *caption) {
    const Place r = on_screen(SLOT_HELP, b);
    const Place page = on_screen(SLOT_HELP, HELP_PLACES.page);
    const Point text = on_screen(SLOT_HELP, HELP_PLACES.text);
    hide_pointer();
    button(r, caption, 1);
    setfillstyle(1, PANEL_COLOUR);
    bar(page.x, page.y, page.x2, page.y2);
    readik(text.x, text.y);
    plat_delay(TURN_MS);
    button(r, caption, 0);
    show_pointer();
}

void help_back() {
    if (--losk < 0)
        losk = 0;
    else
        turn(HELP_PLACES.back, "Back");
    happend[SLOT_HELP] = ACT_NONE;
}

void help_next() {
    if (++losk > LAST_PAGE)
        losk = LAST_PAGE;
    else
        turn(HELP_PLACES.next, "Next");
    happend[SLOT_HELP] = ACT_NONE;
}
