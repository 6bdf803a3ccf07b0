/*
 * Draws the View dialog and carries out its OK and Cancel buttons. Both handlers end by emptying
 * ima and marking the dialog closed through sbros, and by clearing happend so that no action stays
 * pending. OK gives the screen over to the picture and so has to rebuild it all, while Cancel only
 * puts back what lay under the dialog.
 */
#include "dialogs/view.h"

#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "shell/startup.h"
#include "stereo/viewer.h"
#include "ui/cp866text.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace {
constexpr Cp866 t_viu{u8"Введите имя файла"};
constexpr Cp866 t_viu2{u8"Выбор файла"};
} // namespace

const char *viu = t_viu.s;
const char *viu2 = t_viu2.s;

// The name's origin leaves room for the caret: it runs from 35 to 65 down the dialog, within the
// well's interior of 32 to 68.
const ViewPlaces VIEW_PLACES = {
    .name = {.well = {30, 30, 260, 70}, .origin = {35, 35}},
    .list =
        {
            .well = {30, 120, 260, 280},
            .rows = {40, 125},
            .up = {270, 120, 300, 150},
            .down = {270, 250, 300, 280},
            .done = {304, 160, 434, 190},
        },
    .ok = {304, 30, 434, 60},
    .cancel = {304, 80, 434, 110},
    .label = {30, 80},
    .label2 = {280, 210},
};

void view(int x, int y) {
    const ViewPlaces &v = VIEW_PLACES;
    panel(SLOT_VIEW, x, y);
    well(moved(v.name.well, x, y));
    well(moved(v.list.well, x, y));
    // The labels and rows share the button captions' style, which the menu
    // button drawn just before has set; set it here too so the look holds
    // whoever opens the dialog.
    settextstyle(userfont, 0, 8);
    textik(x + v.label.x, y + v.label.y, viu);
    textik(x + v.label2.x, y + v.label2.y, viu2);
    list_initial(SLOT_VIEW);
    button(moved(v.list.up, x, y), stre, 0);
    button(moved(v.list.down, x, y), stre2, 0);
    button(moved(v.list.done, x, y), "Done", 0);
    button(moved(v.ok, x, y), "OK", 0);
    button(moved(v.cancel, x, y), "Cancel", 0);
}

void view_ok() {
    button(on_screen(SLOT_VIEW, VIEW_PLACES.ok), "OK", 1);
    errpis[SLOT_VIEW] = 0;
    graph(0);
    if (showbmp(ima, 1) == 0) {
        plat_key_wait();
    } else {
        whaterr[0] = 5;
        whaterr[1] = 1;
    }
    // Only now, as showbmp needed the name, and before rebuild, so that the dialog already counts
    // as closed when the screen is redrawn.
    sbros(SLOT_VIEW, ima, 0);
    happend[SLOT_VIEW] = ACT_NONE;
    rebuild();
}

void view_cancel() {
    close_under(SLOT_VIEW, VIEW_PLACES.cancel, "Cancel");
    sbros(SLOT_VIEW, ima, 0);
    happend[SLOT_VIEW] = ACT_NONE;
}
