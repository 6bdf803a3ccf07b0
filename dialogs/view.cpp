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

void view(int x, int y) {
    windoors(x, y, x + 464, y + 310, 64);
    winput(x + 30, y + 30, x + 260, y + 70, 0);
    winput(x + 30, y + 120, x + 260, y + 280, 0);
    // The labels and rows share the button captions' style, which the menu
    // button drawn just before has set; set it here too so the look holds
    // whoever opens the dialog.
    settextstyle(userfont, 0, 8);
    textik(x + 30, y + 80, viu);
    textik(x + 280, y + 210, viu2);
    list_initial(0);
    knp(x + 270, y + 120, x + 300, y + 150, stre, 0);
    knp(x + 270, y + 250, x + 300, y + 280, stre2, 0);
    knp(x + 304, y + 160, x + 434, y + 190, "Done", 0);
    knp(x + 304, y + 30, x + 434, y + 60, "OK", 0);
    knp(x + 304, y + 80, x + 434, y + 110, "Cancel", 0);
}

void view_ok() {
    knp(584, 230, 714, 260, "OK", 1);
    errpis[0] = 0;
    graph(0);
    if (showbmp(ima, 1) == 0) {
        plat_key_wait();
    } else {
        whaterr[0] = 5;
        whaterr[1] = 1;
    }
    sbros(0, ima, 0);
    happend[0] = 0;
    rebuild();
}

void view_cancel() {
    close_under(0, 584, 280, "Cancel");
    sbros(0, ima, 0);
    happend[0] = 0;
}
