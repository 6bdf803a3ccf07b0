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

// FIELD_BUF: the name buffers of the two fields, by mirkle.
char *const FIELD_BUF[2] = {bcgr, ishd};

// close_fields: both names emptied, the dialog closed, BACKGROUND active again.
void close_fields() {
    sbros(SLOT_CONVERT, bcgr, 0);
    sbros(NO_SLOT, ishd, 1);
    mirkle = 0;
    happend[SLOT_CONVERT] = ACT_NONE;
}

} // namespace

const char *trn1 = t_trn1.s;
const char *trn2 = t_trn2.s;
const char *trn3 = t_trn3.s;

const ConvertPlaces CONVERT_PLACES = {
    .field =
        {
            {.well = {30, 30, 260, 70}, .origin = {34, 35}},    // BACKGROUND
            {.well = {30, 150, 260, 190}, .origin = {34, 155}}, // source 'volume'
        },
    .list =
        {
            .well = {290, 150, 520, 310},
            .rows = {300, 155},
            .up = {534, 150, 564, 180},
            .down = {534, 280, 564, 310},
            .done = {30, 280, 160, 310},
        },
    .ok = {434, 30, 564, 60},
    .cancel = {434, 80, 564, 110},
    .label = {{65, 80}, {65, 110}, {65, 200}, {25, 230}}, // trn1, trn2, trn1, trn3
};

void transform(int x, int y) {
    const ConvertPlaces &c = CONVERT_PLACES;
    panel(SLOT_CONVERT, x, y);
    well(moved(c.field[0].well, x, y));
    well(moved(c.field[1].well, x, y));
    button(moved(c.ok, x, y), "OK", 0);
    button(moved(c.cancel, x, y), "Cancel", 0);
    well(moved(c.list.well, x, y));
    button(moved(c.list.up, x, y), stre, 0);
    button(moved(c.list.down, x, y), stre2, 0);
    button(moved(c.list.done, x, y), "Done", 0);
    list_initial(SLOT_CONVERT);
    const char *labels[4] = {trn1, trn2, trn1, trn3};
    for (int n = 0; n < 4; ++n) textik(x + c.label[n].x, y + c.label[n].y, labels[n]);
}

void make_active(int f) {
    int was = mirkle;
    mirkle = int16_t(f);
    const Place w = inset(on_screen(SLOT_CONVERT, CONVERT_PLACES.field[f].well), WELL_RIM);
    hide_pointer();
    setfillstyle(1, 0);
    bar(w.x, w.y, w.x2, w.y2);
    if (was != f) { // the other field's caret stays behind otherwise
        const Point o = on_screen(SLOT_CONVERT, CONVERT_PLACES.field[was].origin);
        setcolor(0);
        line(o.x + rast, o.y, o.x + rast, o.y + CARET_H);
    }
    sbros(NO_SLOT, FIELD_BUF[f], 1);
    show_pointer();
}

void convert_switch() {
    make_active(mirkle == 0 ? 1 : 0);
    happend[SLOT_CONVERT] = ACT_NONE;
}

void convert_cancel() {
    close_under(SLOT_CONVERT, CONVERT_PLACES.cancel, "Cancel");
    close_fields();
}

void convert_ok() {
    button(on_screen(SLOT_CONVERT, CONVERT_PLACES.ok), "OK", 1);
    errpis[SLOT_CONVERT] = 0;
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
