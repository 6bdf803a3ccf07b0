/*
 * Draws the About, Exit and error boxes and handles their buttons. The drawing functions take a
 * corner and shift the offsets of the places tables by it, while the handlers get the same
 * buttons' screen positions through on_screen or close_under. The handlers share the per-slot
 * arrays happend, dela and errpis, and each sets its slot's happend back to ACT_NONE. A pending
 * error code waits in whaterr[0] until open_error_box draws it.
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

constexpr int EXIT_MS = 200; // Exit's OK stays pressed this long before the end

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
const AboutPlaces ABOUT_PLACES = {.ok = {247, 335, 377, 365}, .first_line = 30, .line_gap = 40};
const ExitPlaces EXIT_PLACES = {
    .ok = {55, 120, 185, 150}, .cancel = {215, 120, 345, 150}, .line = 30, .line2 = 60};
const ErrorPlaces ERROR_PLACES = {.ok = {182, 200, 312, 230}, .first_line = 50, .line_gap = 30};

// centred: a shadowed line centred over the panel of slot drawn at x.
static void centred(int slot, int x, int y, const char *s) {
    // Half the width left over goes on the left: a 200 pixel line in a 400 pixel panel starts at x
    // + 100.
    textik(x + (panel_width(slot) - textwidth(s)) / 2, y, s);
}

void about(int x, int y) {
    const AboutPlaces &a = ABOUT_PLACES;
    const char *lines[7] = {abo1, abo2, abo3, abo4, abo5, abo6, abo7};
    panel(SLOT_ABOUT, x, y);
    // Set before the lines are drawn, because centred measures them with textwidth, which depends
    // on the current font.
    settextstyle(userfont, 0, 8);
    // The seven lines run from y + 30 to y + 270, above the OK button, whose top is at y + 335.
    for (int n = 0; n < 7; ++n) centred(SLOT_ABOUT, x, y + a.first_line + a.line_gap * n, lines[n]);
    button(moved(a.ok, x, y), "OK", 0);
}

void exitprg(int x, int y) {
    const ExitPlaces &e = EXIT_PLACES;
    panel(SLOT_EXIT, x, y);
    centred(SLOT_EXIT, x, y + e.line, wantquit);
    centred(SLOT_EXIT, x, y + e.line2, wantquit2);
    button(moved(e.ok, x, y), "OK", 0);
    button(moved(e.cancel, x, y), "Cancel", 0);
}

void errorload(int x, int y, int op) {
    const ErrorPlaces &e = ERROR_PLACES;
    panel(SLOT_ERROR, x, y);
    button(moved(e.ok, x, y), "OK", 0);
    const char *const *lines = error_lines(op);
    // With no lines for the code, the box keeps just its panel and OK button.
    if (!lines) return;
    // A null line is skipped but its place stays blank, so the later lines keep their heights.
    for (int n = 0; n < 4; ++n)
        if (lines[n]) centred(SLOT_ERROR, x, y + e.first_line + e.line_gap * n, lines[n]);
}

void open_error_box() {
    // What lies under the box has to be saved before errorload paints over it.
    save_under(SLOT_ERROR);
    if (whaterr[0] >= 1 && whaterr[0] <= 5) {
        errorload(PLACE[SLOT_ERROR].x, PLACE[SLOT_ERROR].y, whaterr[0]);
        // Clearing the code once it is drawn keeps the next call from drawing the same error
        // again.
        whaterr[0] = 0;
    }
}

void about_ok() {
    close_under(SLOT_ABOUT, ABOUT_PLACES.ok, "OK");
    dela[SLOT_ABOUT] = 0;
    happend[SLOT_ABOUT] = ACT_NONE;
}

void exit_ok() {
    hide_pointer();
    button(on_screen(SLOT_EXIT, EXIT_PLACES.ok), "OK", 1);
    show_pointer();
    dela[SLOT_EXIT] = 0;
    happend[SLOT_EXIT] = ACT_NONE;
    // The pause comes after the pressed button is drawn and before finish, so that the press can
    // be seen.
    plat_delay(EXIT_MS);
    errpis[SLOT_EXIT] = 0;
    finish();
}

void exit_cancel() {
    close_under(SLOT_EXIT, EXIT_PLACES.cancel, "Cancel");
    dela[SLOT_EXIT] = 0;
    happend[SLOT_EXIT] = ACT_NONE;
}

void error_ok() {
    close_under(SLOT_ERROR, ERROR_PLACES.ok, "OK");
    whaterr[1] = 0;
    happend[SLOT_ERROR] = ACT_NONE;
}
