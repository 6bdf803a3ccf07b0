// tavrino-convert BACKGROUND DEPTH: the synthesis for batch use, on the
// in-memory screen, writing "stereo.bmp" in the current folder.
#include "dialogs/texts.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "stereo/bmp.h"
#include "stereo/synth.h"
#include "ui/graph.h"

#include <cstdio>
#include <string>

// imja: the program's CP866 form of a command-line name; a name CP866 cannot
// spell becomes empty, which no file has, so it fails to open.
static std::string imja(const char *utf8) {
    std::string s;
    if (!utf8_to_cp866(utf8, &s)) s.clear();
    return s;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: tavrino-convert BACKGROUND DEPTH\n", stderr);
        return 2;
    }
    initgraph(false);
    std::string bg = imja(argv[1]), depth = imja(argv[2]);
    int res = algoritm(bg.c_str(), depth.c_str());
    if (res != 0) {
        const char *const *lines = error_lines(res == 6 ? 5 : res);
        for (int n = 0; lines && n < 4; ++n)
            if (lines[n]) {
                plat_console(lines[n]);
                plat_console("\n");
            }
        // Then why, when a file was refused: the box alone cannot say.
        const char *why = res >= 5 ? otkaz_text(bmp_why) : nullptr;
        if (why) {
            const char *name = bmp_why == BMP_PROTECTED ? "stereo.bmp"
                               : res == 5               ? argv[1]
                                                        : argv[2];
            std::printf(why, name);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return res;
}
