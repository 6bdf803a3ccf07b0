/*
 * Draws the about, quit and error boxes and answers their buttons. Each box is a panel with
 * centred CP866 lines and buttons placed relative to its corner, while the button handlers use
 * absolute screen positions, so moving a box means changing both. Handlers also clear the shared
 * state entries of their box: 3 about, 4 quit, 5 error.
 */
#include "dialogs/boxes.h"

#include "dialogs/texts.h"
#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "shell/startup.h"
#include "ui/cp866text.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace {

constexpr Cp866 t_abo1{u8"Tavrino, версия 2.5 (25 марта 1999)"};
constexpr Cp866 t_abo2{u8"Вопросы и пожелания: в задачах проекта Tavrino"};
constexpr Cp866 t_abo3{u8"Исходные тексты: в хранилище проекта Tavrino"};
constexpr Cp866 t_abo4{u8"(c) 1999-2026, участники проекта Tavrino"};
constexpr Cp866 t_abo5{u8"Программа, идея и графика"};
constexpr Cp866 t_abo6{u8"- команда проекта Tavrino"};
constexpr Cp866 t_abo7{u8"Стереограммы из карты глубины и текстуры"};
constexpr Cp866 t_wantquit{u8"Вы уверены, что хотите"};
constexpr Cp866 t_wantquit2{u8"покинуть программу?"};
} // namespace

// The box texts, CP866.
const char *abo1 = t_abo1.s, *abo2 = t_abo2.s, *abo3 = t_abo3.s, *abo4 = t_abo4.s;
const char *abo5 = t_abo5.s, *abo6 = t_abo6.s, *abo7 = t_abo7.s;
const char *wantquit = t_wantquit.s, *wantquit2 = t_wantquit2.s;
// centred: a shadowed line centred in a panel of width w starting at x.
static void centred(int x, int w, int y, const char *s) {
    // Half the spare width goes on the left: a 300-pixel text in a 400-pixel panel starts at x +
    // 50.
    textik(x + (w - textwidth(s)) / 2, y, s);
}

void about(int x, int y) {
    const char *lines[7] = {abo1, abo2, abo3, abo4, abo5, abo6, abo7};
    windoors(x, y, x + 624, y + 400, 64);
    settextstyle(userfont, 0, 8);
    for (int n = 0; n < 7; ++n) centred(x, 624, y + 30 + 40 * n, lines[n]);
    knp(x + 247, y + 335, x + 377, y + 365, "OK", 0);
}

void exitprg(int x, int y) {
    windoors(x, y, x + 400, y + 190, 64);
    centred(x, 400, y + 30, wantquit);
    centred(x, 400, y + 60, wantquit2);
    knp(x + 55, y + 120, x + 185, y + 150, "OK", 0);
    knp(x + 215, y + 120, x + 345, y + 150, "Cancel", 0);
}

void errorload(int x, int y, int op) {
    windoors(x, y, x + 494, y + 260, 64);
    knp(x + 182, y + 200, x + 312, y + 230, "OK", 0);
    // A null table leaves just the panel and its button; a null line is skipped but keeps its
    // 30-pixel slot.
    const char *const *lines = error_lines(op);
    if (!lines) return;
    for (int n = 0; n < 4; ++n)
        if (lines[n]) centred(x, 494, y + 50 + 30 * n, lines[n]);
}

void open_error_box() {
    // Must precede the drawing, while the screen still holds what the box will cover.
    save_under(5);
    if (whaterr[0] >= 1 && whaterr[0] <= 5) {
        errorload(215, 200, whaterr[0]);
        whaterr[0] = 0;
    }
}

void about_ok() {
    // Matches a box drawn at (200, 150): 200 + 247 = 447 and 150 + 335 = 485.
    close_under(3, 447, 485, "OK");
    dela[3] = 0;
    happend[3] = 0;
}

void exit_ok() {
    hide_pointer();
    knp(367, 370, 497, 400, "OK", 1);
    show_pointer();
    dela[4] = 0;
    happend[4] = 0;
    // Keeps the pressed button in view for a moment before finish.
    plat_delay(200);
    errpis[4] = 0;
    finish();
}

void exit_cancel() {
    close_under(4, 527, 370, "Cancel");
    dela[4] = 0;
    happend[4] = 0;
}

void error_ok() {
    close_under(5, 397, 400, "OK");
    whaterr[1] = 0;
    happend[5] = 0;
}
