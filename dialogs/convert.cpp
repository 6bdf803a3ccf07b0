#include "dialogs/convert.h"

#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "platform/platform.h"
#include "shared/frame.h"
#include "shared/state.h"
#include "shell/startup.h"
#include "stereo/synth.h"
#include "ui/cp866text.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace {

constexpr Cp866 t_trn1{u8"Введите имя"};
constexpr Cp866 t_trn2{u8"BACKGROUNDа"};        // the last letter is the Cyrillic а
constexpr Cp866 t_trn3{u8"исходного 'объeма'"}; // a Latin e between ъ and м

// The two fields: buffer, origin, well interior.
struct Field {
    char *buf;
    int x, y;
    int l, t, r, b;
};
const Field FIELD[2] = {
    {bcgr, 249, 215, 247, 212, 473, 248}, // BACKGROUND
    {ishd, 249, 335, 247, 332, 473, 368}, // source 'volume'
};

// close_fields: both names emptied, the dialog closed, BACKGROUND active again.
void close_fields() {
    sbros(1, bcgr, 0);
    sbros(128, ishd, 1);
    mirkle = 0;
    happend[1] = 0;
}

} // namespace

const char *trn1 = t_trn1.s;
const char *trn2 = t_trn2.s;
const char *trn3 = t_trn3.s;

void transform(int x, int y) {
    windoors(x, y, x + 594, y + 340, 64);
    winput(x + 30, y + 30, x + 260, y + 70, 0);
    winput(x + 30, y + 150, x + 260, y + 190, 0);
    knp(x + 434, y + 30, x + 564, y + 60, "OK", 0);
    knp(x + 434, y + 80, x + 564, y + 110, "Cancel", 0);
    winput(x + 290, y + 150, x + 520, y + 310, 0);
    knp(x + 534, y + 150, x + 564, y + 180, stre, 0);
    knp(x + 534, y + 280, x + 564, y + 310, stre2, 0);
    knp(x + 30, y + 280, x + 160, y + 310, "Done", 0);
    list_initial(1);
    textik(x + 65, y + 80, trn1);
    textik(x + 65, y + 110, trn2);
    textik(x + 65, y + 200, trn1);
    textik(x + 25, y + 230, trn3);
}

void make_active(int f) {
    int was = mirkle;
    mirkle = int16_t(f);
    const Field &F = FIELD[f];
    hide_pointer();
    setfillstyle(1, 0);
    bar(F.l, F.t, F.r, F.b);
    if (was != f) { // the other field's caret stays behind otherwise
        const Field &G = FIELD[was];
        setcolor(0);
        line(G.x + rast, G.y, G.x + rast, G.y + 30);
    }
    sbros(128, F.buf, 1);
    show_pointer();
}

void convert_switch() {
    make_active(mirkle == 0 ? 1 : 0);
    happend[1] = 0;
}

void convert_cancel() {
    close_under(1, 649, 260, "Cancel");
    close_fields();
}

void convert_ok() {
    knp(649, 210, 779, 240, "OK", 1);
    errpis[1] = 0;
    graph(0);
    int r = algoritm(bcgr, ishd);
    if (r == 0) {
        plat_key_wait();
    } else {
        // 1 to 4 are the size tests; every other failure is a file that
        // could not be opened or created.
        whaterr[0] = int16_t(r >= 1 && r <= 4 ? r : 5);
        whaterr[1] = 1;
    }
    close_fields();
    rebuild();
}
