#include "shell/startup.h"

#include "dialogs/boxes.h"
#include "platform/platform.h"
#include "shared/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

#include <cstdlib>
#include <cstring>

const char copyright[] = "Tavrino (c) 1999-2026 the Tavrino project";

constexpr int PAL_BYTES = 768; // 256 colours of blue, green, red
constexpr int STRIPS = 20;     // strips of the title picture
constexpr int STRIP = 28204;   // one 940 x 30 screen block

void fatal(const char *msg) {
    closegraph();
    plat_console(msg);
    plat_console("\n"); // the line ends, so a shell's prompt starts on its own
    plat_exit(1);
}

void finish() {
    closegraph();
    plat_exit(0);
}

int setpal(const char *name) {
    int h = plat_open_resource(name);
    if (h < 0) return 1;
    uint8_t b[PAL_BYTES] = {}; // a short file leaves the rest black
    plat_read(h, b, PAL_BYTES);
    for (int i = 0; i < 256; ++i)
        asmpalette(i, b[3 * i + 2] >> 2, b[3 * i + 1] >> 2, b[3 * i] >> 2);
    plat_close(h);
    return 0;
}

int showpic(int x, int y, const char *name) {
    int h = plat_open_resource(name);
    if (h < 0) return 1;
    for (int s = 0; s < STRIPS; ++s) {
        // A short file leaves its missing part in colour 0; the block header is
        // always the strip's own, so a damaged one cannot overrun the screen.
        long got = plat_read(h, pic, STRIP);
        if (got < 0) got = 0;
        std::memset(pic + got, 0, size_t(STRIP - got));
        pic[0] = 939 & 255, pic[1] = 939 >> 8, pic[2] = 29, pic[3] = 0;
        putimage(x, y + 30 * s, pic, 0);
    }
    plat_close(h);
    return 0;
}

void graph(int col) {
    setfillstyle(1, col);
    bar(0, 0, 1024, 768);
}

int puthelp(const char *name) {
    int h = plat_open_resource(name);
    if (h < 0) return 1;
    long n = plat_length(h);
    if (n > HELP_SIZE) n = HELP_SIZE; // a longer text is cut, not refused
    if (n < 0) n = 0;
    long got = plat_read(h, helpmas, n);
    nestr = int32_t(got < 0 ? 0 : got);
    plat_close(h);
    return 0;
}

// take_name: one directory match into the next table entry.
static int take_name(const char *name, void *) {
    std::memset(names[numname], 0, NAME_MAX);
    std::memcpy(names[numname], name, std::strlen(name)); // at most 12 bytes
    ++numname;
    return numname >= NAMES_MAX;
}

void getnamebmp() {
    numname = 0;
    plat_scan_bmp(take_name, nullptr);
    // Rows past the end must not show files that an earlier scan found.
    for (int i = numname; i < NAMES_MAX; ++i) std::memset(names[i], 0, NAME_MAX);
}

void rebuild() {
    for (int i = 0; i < 256; ++i) asmpalette(i, 0, 0, 0);
    getnamebmp();
    graph(250);
    if (showpic(42, 50, "start.bgf") == 1) fatal("Sorry... I don't see the file \"START.BGF\"");
    m_pos();
    settextstyle(userfont, 0, 6);
    setcolor(10);
    int x = (1024 - textwidth(copyright)) / 2;
    outtextxy(x, 745, copyright);
    outtextxy(x + 1, 745, copyright);
    if (whaterr[0] != 0) open_error_box();
    for (int i = 0; i < NDIALOG; ++i) {
        menu(i, 0);
        k[i] = 0;
        dela[i] = 0;
    }
    std::memset(ima, 0, sizeof ima);
    first_show();
    if (setpal("start.pal") == 1) fatal("Sorry... I don't see the file \"START.PAL\"");
}

void startup() {
    mirkle = 0;
    for (int16_t &e : errpis) e = 0;
    if (initgraph(true) != 0) plat_exit(1);
    if (plat_font_open() != 0) {
        closegraph();
        plat_exit(1);
    }
    userfont = 10;
    pisof = static_cast<uint8_t *>(std::malloc(PISOF_SIZE));
    if (!pisof) fatal("Sorry - Not enough memory...");
    if (mouse_init() == 0) fatal("Sorry - I don't see mouse...");
    whaterr[0] = whaterr[1] = 0;
    schetchik[0] = schetchik[1] = 0;
    if (puthelp("start.hlp") == 1) fatal("Sorry... I don't see the file \"START.HLP\"");
    rebuild();
}
