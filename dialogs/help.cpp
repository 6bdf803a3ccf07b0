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

void help(int x, int y) {
    windoors(x, y, x + 820, y + 498, 64);
    readik(x + 20, y + 20);
    knp(x + 345, y + 450, x + 475, y + 480, "OK", 0);
    knp(x + 120, y + 450, x + 250, y + 480, "Back", 0);
    knp(x + 570, y + 450, x + 700, y + 480, "Next", 0);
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
        textik(x + offset, y + 20 * line_no, word);
        offset += textwidth(word);
    }
}

void help_ok() {
    close_under(2, 447, 550, "OK");
    dela[2] = 0;
    happend[2] = 0;
}

// turn: the page turn of Back or Next, with its button at bx.
static void turn(int bx, const char *caption) {
    hide_pointer();
    knp(bx, 550, bx + 130, 580, caption, 1);
    setfillstyle(1, 64);
    bar(110, 108, 912, 540);
    readik(122, 120);
    plat_delay(50);
    knp(bx, 550, bx + 130, 580, caption, 0);
    show_pointer();
}

void help_back() {
    if (--losk < 0)
        losk = 0;
    else
        turn(222, "Back");
    happend[2] = 0;
}

void help_next() {
    if (++losk > LAST_PAGE)
        losk = LAST_PAGE;
    else
        turn(672, "Next");
    happend[2] = 0;
}
