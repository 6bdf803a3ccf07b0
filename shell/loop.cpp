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

// A press-block hit test: rectangle, the dialog that must be open (5 for the
// error box), whether the active field must hold a name, and its effect.
struct Hit {
    int x1, y1, x2, y2;
    int dialog;
    bool needs_name;
    int code;  // action code; 0 for the Convert well clicks
    int field; // the Convert field a well click makes active
};
constexpr Hit HITS[] = {
    {447, 485, 577, 515, 3, false, 1, 0}, // About OK
    {527, 370, 657, 400, 4, false, 2, 0}, // Exit Cancel
    {367, 370, 497, 400, 4, false, 1, 0}, // Exit OK
    {584, 230, 714, 260, 0, true, 1, 0},  // View OK
    {584, 280, 714, 310, 0, false, 2, 0}, // View Cancel
    {550, 320, 580, 350, 0, false, 6, 0}, // View list up
    {550, 450, 580, 480, 0, false, 7, 0}, // View list down
    {749, 330, 779, 360, 1, false, 6, 0}, // Convert list up
    {749, 460, 779, 490, 1, false, 7, 0}, // Convert list down
    {584, 360, 714, 390, 0, false, 8, 0}, // View Done
    {245, 460, 375, 490, 1, false, 8, 0}, // Convert Done
    {447, 550, 577, 580, 2, false, 1, 0}, // Help OK
    {245, 210, 475, 250, 1, false, 0, 0}, // BACKGROUND well
    {245, 330, 475, 370, 1, false, 0, 1}, // source well
    {649, 260, 779, 290, 1, false, 2, 0}, // Convert Cancel
    {397, 400, 527, 430, 5, false, 1, 0}, // error box OK
    {649, 210, 779, 240, 1, true, 1, 0},  // Convert OK
    {222, 550, 352, 580, 2, false, 4, 0}, // Help Back
    {672, 550, 802, 580, 2, false, 5, 0}, // Help Next
};

// A file list's well and its scroll buttons, where a wheel notch steps the
// list as its up and down buttons do.
struct WheelArea {
    int x1, y1, x2, y2;
    int dialog;
};
constexpr WheelArea WHEEL_AREAS[] = {
    {310, 320, 580, 480, 0}, // View
    {505, 330, 779, 490, 1}, // Convert
};

// A dialog key: the dialog that must be open (5 the error box), the whole
// key code, and the action code it sets.
struct DialogKey {
    int dialog;
    int code;
    int action;
};
constexpr DialogKey DIALOG_KEYS[] = {
    {3, 0x1C0D, 1}, {4, 0x1C0D, 1}, {4, 0x011B, 2}, {2, 0x1C0D, 1},
    {2, 0x4B00, 4}, {2, 0x4D00, 5}, {5, 0x1C0D, 1},
};

bool is_open(int d) {
    return d == 5 ? whaterr[1] == 1 : dela[d] == 1;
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
        if (!internal(h.x1, h.y1, h.x2, h.y2) || !is_open(h.dialog)) continue;
        if (h.needs_name && imach <= 0) continue;
        if (h.code == 0)
            make_active(h.field);
        else
            happend[h.dialog] = int16_t(h.code);
    }
}

// wheel_block: a notch over an open list sets its list-up or list-down action,
// unless the pass already has an action for that dialog.
void wheel_block() {
    if (wheel_notch == 0) return;
    for (const WheelArea &w : WHEEL_AREAS)
        if (internal(w.x1, w.y1, w.x2, w.y2) && dela[w.dialog] == 1 && happend[w.dialog] == 0)
            happend[w.dialog] = int16_t(wheel_notch > 0 ? 6 : 7);
}

void draw_dialog(int i) {
    const Place &p = PLACE[i];
    switch (i) {
    case 0:
        view(p.x, p.y);
        break;
    case 1:
        transform(p.x, p.y);
        break;
    case 2:
        help(p.x, p.y);
        break;
    case 3:
        about(p.x, p.y);
        break;
    case 4:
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
        if (i == 0 || i == 1) numbmp[0] = numbmp[1] = 0;
        show_pointer();
    }
}

// handlers: the handler blocks in their order; false when the pass is to end
// here (the screen was rebuilt).
bool handlers() {
    if (happend[0] == 1) {
        view_ok();
        return false;
    }
    if (happend[0] == 2) view_cancel();
    if (happend[1] == 3) convert_switch();
    if (happend[1] == 2) convert_cancel();
    if (happend[1] == 1) {
        convert_ok();
        return false;
    }
    if (happend[3] == 1) about_ok();
    if (happend[0] == 6) list_up(0);
    if (happend[0] == 7) list_down(0);
    if (happend[1] == 6) list_up(1);
    if (happend[1] == 7) list_down(1);
    if (happend[4] == 1) exit_ok();
    if (happend[4] == 2) exit_cancel();
    if (happend[1] == 8) list_done(1);
    if (happend[0] == 8) list_done(0);
    if (happend[5] == 1) error_ok();
    if (happend[2] == 1) help_ok();
    if (happend[2] == 4) help_back();
    if (happend[2] == 5) help_next();
    return true;
}

void keyboard_block() {
    if (dela[0] == 1 || dela[1] == 1) return; // the name field has the keys
    if (!plat_key_ready()) return;
    keyka = plat_key_read();
    if (menu_free()) {
        hide_pointer();
        int c = keyka & 255;
        if (c >= '1' && c <= '5') arm(c - '1');
        if (keyka == 0x3B00) arm(2);
        if (keyka == 0x011B) arm(4);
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
    inputname(0, ima, 315, 235);
    if (mirkle == 0)
        inputname(1, bcgr, 249, 215);
    else
        inputname(1, ishd, 249, 335);
    if (!handlers()) return;
    keyboard_block();
    // Until input comes, the back end may sleep through the passes up to the
    // next blink; they count as run, so the blink keeps its pace.
    if (settled()) schetchik[1] = int16_t(schetchik[1] + plat_idle(BLINK - 1 - schetchik[1]));
}

void main_loop() {
    while (press(0) == 0) one_pass();
}
