#include "shell/loop.h"

#include "dialogs/boxes.h"
#include "dialogs/convert.h"
#include "dialogs/filelist.h"
#include "dialogs/help.h"
#include "dialogs/namefield.h"
#include "dialogs/view.h"
#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace {

constexpr int BLINK = 5000; // passes per caret blink phase

// A press-block hit test: the dialog that must be open (SLOT_ERROR for the
// error box), the element of its table that the mouse must be in, whether the
// active field must hold a name, and its effect.
struct Hit {
    int dialog;
    const Place *at; // offsets from the dialog's corner
    bool needs_name;
    int16_t code; // action code; ACT_NONE for the Convert well clicks
    int field;    // the Convert field a well click makes active
};
constexpr Hit HITS[] = {
    {SLOT_ABOUT, &ABOUT_PLACES.ok, false, ACT_OK, 0},
    {SLOT_EXIT, &EXIT_PLACES.cancel, false, ACT_CANCEL, 0},
    {SLOT_EXIT, &EXIT_PLACES.ok, false, ACT_OK, 0},
    {SLOT_VIEW, &VIEW_PLACES.ok, true, ACT_OK, 0},
    {SLOT_VIEW, &VIEW_PLACES.cancel, false, ACT_CANCEL, 0},
    {SLOT_VIEW, &VIEW_PLACES.list.up, false, ACT_UP, 0},
    {SLOT_VIEW, &VIEW_PLACES.list.down, false, ACT_DOWN, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.list.up, false, ACT_UP, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.list.down, false, ACT_DOWN, 0},
    {SLOT_VIEW, &VIEW_PLACES.list.done, false, ACT_DONE, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.list.done, false, ACT_DONE, 0},
    {SLOT_HELP, &HELP_PLACES.ok, false, ACT_OK, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.field[0].well, false, ACT_NONE, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.field[1].well, false, ACT_NONE, 1},
    {SLOT_CONVERT, &CONVERT_PLACES.cancel, false, ACT_CANCEL, 0},
    {SLOT_ERROR, &ERROR_PLACES.ok, false, ACT_OK, 0},
    {SLOT_CONVERT, &CONVERT_PLACES.ok, true, ACT_OK, 0},
    {SLOT_HELP, &HELP_PLACES.back, false, ACT_BACK, 0},
    {SLOT_HELP, &HELP_PLACES.next, false, ACT_NEXT, 0},
};

constexpr int LIST_DIALOGS[] = {SLOT_VIEW, SLOT_CONVERT}; // the dialogs with a file list

// A file list's wheel area: its well and its scroll buttons, where a wheel
// notch steps the list as its up and down buttons do.
Place wheel_area(int dialog) {
    const ListPlaces &l = list_places(dialog);
    return on_screen(dialog, span(l.well, span(l.up, l.down)));
}

// A dialog key: the dialog that must be open (SLOT_ERROR the error box), the whole
// key code, and the action code it sets.
struct DialogKey {
    int dialog;
    uint16_t code;
    int16_t action;
};
constexpr DialogKey DIALOG_KEYS[] = {
    {SLOT_ABOUT, K_ENTER, ACT_OK}, {SLOT_EXIT, K_ENTER, ACT_OK},  {SLOT_EXIT, K_ESC, ACT_CANCEL},
    {SLOT_HELP, K_ENTER, ACT_OK},  {SLOT_HELP, K_LEFT, ACT_BACK}, {SLOT_HELP, K_RIGHT, ACT_NEXT},
    {SLOT_ERROR, K_ENTER, ACT_OK},
};

bool is_open(int d) {
    return d == SLOT_ERROR ? whaterr[1] == 1 : dela[d] == 1;
}

// menu_free: a menu button may be armed: nothing armed, nothing open.
bool menu_free() {
    for (int i = 0; i < NDIALOG; ++i)
        if (k[i] || dela[i]) return false;
    return whaterr[1] == 0;
}

void arm(int i) {
    menu(i, 1);
    k[i] = 1;
}

void press_block() {
    for (int i = 0; i < NDIALOG; ++i)
        if (internal(wher[i], 700, wher[i + 5], 730) && menu_free()) {
            hide_pointer();
            arm(i);
            show_pointer();
        }
    for (const Hit &h : HITS) {
        const Place r = on_screen(h.dialog, *h.at);
        if (!internal(r.x, r.y, r.x2, r.y2) || !is_open(h.dialog)) continue;
        if (h.needs_name && imach <= 0) continue;
        if (h.code == ACT_NONE)
            make_active(h.field);
        else
            happend[h.dialog] = h.code;
    }
}

// wheel_block: a notch over an open list sets its list-up or list-down action,
// unless the pass already has an action for that dialog.
void wheel_block() {
    if (wheel_notch == 0) return;
    for (int d : LIST_DIALOGS) {
        const Place w = wheel_area(d);
        if (internal(w.x, w.y, w.x2, w.y2) && dela[d] == 1 && happend[d] == ACT_NONE)
            happend[d] = wheel_notch > 0 ? ACT_UP : ACT_DOWN;
    }
}

void draw_dialog(int i) {
    const Place &p = PLACE[i];
    switch (i) {
    case SLOT_VIEW:
        view(p.x, p.y);
        break;
    case SLOT_CONVERT:
        transform(p.x, p.y);
        break;
    case SLOT_HELP:
        help(p.x, p.y);
        break;
    case SLOT_ABOUT:
        about(p.x, p.y);
        break;
    case SLOT_EXIT:
        exitprg(p.x, p.y);
        break;
    }
}

void release_block() {
    for (int i = 0; i < NDIALOG; ++i) {
        if (k[i] != 1) continue;
        hide_pointer();
        menu(i, 0);
        k[i] = 0;
        dela[i] = 1;
        save_under(i);
        draw_dialog(i);
        if (i == SLOT_VIEW || i == SLOT_CONVERT) numbmp[0] = numbmp[1] = 0;
        show_pointer();
    }
}

// handlers: the handler blocks in their order; false when the pass is to end
// here (the screen was rebuilt).
bool handlers() {
    if (happend[SLOT_VIEW] == ACT_OK) {
        view_ok();
        return false;
    }
    if (happend[SLOT_VIEW] == ACT_CANCEL) view_cancel();
    if (happend[SLOT_CONVERT] == ACT_SWITCH) convert_switch();
    if (happend[SLOT_CONVERT] == ACT_CANCEL) convert_cancel();
    if (happend[SLOT_CONVERT] == ACT_OK) {
        convert_ok();
        return false;
    }
    if (happend[SLOT_ABOUT] == ACT_OK) about_ok();
    if (happend[SLOT_VIEW] == ACT_UP) list_up(SLOT_VIEW);
    if (happend[SLOT_VIEW] == ACT_DOWN) list_down(SLOT_VIEW);
    if (happend[SLOT_CONVERT] == ACT_UP) list_up(SLOT_CONVERT);
    if (happend[SLOT_CONVERT] == ACT_DOWN) list_down(SLOT_CONVERT);
    if (happend[SLOT_EXIT] == ACT_OK) exit_ok();
    if (happend[SLOT_EXIT] == ACT_CANCEL) exit_cancel();
    if (happend[SLOT_CONVERT] == ACT_DONE) list_done(SLOT_CONVERT);
    if (happend[SLOT_VIEW] == ACT_DONE) list_done(SLOT_VIEW);
    if (happend[SLOT_ERROR] == ACT_OK) error_ok();
    if (happend[SLOT_HELP] == ACT_OK) help_ok();
    if (happend[SLOT_HELP] == ACT_BACK) help_back();
    if (happend[SLOT_HELP] == ACT_NEXT) help_next();
    return true;
}

void keyboard_block() {
    if (dela[SLOT_VIEW] == 1 || dela[SLOT_CONVERT] == 1) return; // the name field has the keys
    if (!plat_key_ready()) return;
    keyka = plat_key_read();
    if (menu_free()) {
        hide_pointer();
        int c = keyka & 255;
        if (c >= '1' && c <= '5') arm(c - '1');
        if (keyka == K_F1) arm(SLOT_HELP);
        if (keyka == K_ESC) arm(SLOT_EXIT);
        show_pointer();
    }
    for (const DialogKey &d : DIALOG_KEYS)
        if (is_open(d.dialog) && keyka == d.code) happend[d.dialog] = int16_t(d.action);
}

// settled: the pass left nothing for the next one to act on (no button held,
// no wheel notch, nothing armed, no action pending, no key waiting), so the
// passes up to the next blink would repeat it exactly but for the counter.
bool settled() {
    if (mouse.b1 || mouse.b2 || wheel_notch) return false;
    for (int i = 0; i < NDIALOG; ++i)
        if (k[i]) return false;
    for (int16_t a : happend)
        if (a) return false;
    return !plat_key_ready();
}

} // namespace

void one_pass() {
    m_pos();
    if (++schetchik[1] >= BLINK) {
        schetchik[1] = 0;
        schetchik[0] = schetchik[0] == 0 ? 1 : 0;
    }
    if (mouse.b1 == 1)
        press_block();
    else
        release_block();
    wheel_block();
    mike();
    const Point v = on_screen(SLOT_VIEW, VIEW_PLACES.name.origin);
    inputname(SLOT_VIEW, ima, v.x, v.y);
    const Point c = on_screen(SLOT_CONVERT, CONVERT_PLACES.field[mirkle].origin);
    inputname(SLOT_CONVERT, mirkle == 0 ? bcgr : ishd, c.x, c.y);
    if (!handlers()) return;
    keyboard_block();
    // Until input comes, the back end may sleep through the passes up to the
    // next blink; they count as run, so the blink keeps its pace.
    if (settled()) schetchik[1] = int16_t(schetchik[1] + plat_idle(BLINK - 1 - schetchik[1]));
}

void main_loop() {
    while (press(0) == 0) one_pass();
}
