// tavrino-convert [-o OUTPUT] BACKGROUND DEPTH: the synthesis for batch use,
// on the in-memory screen, writing "stereo.bmp" in the current folder or
// OUTPUT.
#include "platform/cp866.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/bmp.h"
#include "stereo/report.h"
#include "stereo/synth.h"
#include "ui/graph.h"

#include <cstdio>
#include <cstring>
#include <string>

static const char usage[] = "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n";

static const char help[] =
    "Makes a texture stereogram of the depth map DEPTH over the texture BACKGROUND,\n"
    "both palette BMP files, and writes it as an 8-bit BMP file: stereo.bmp in the\n"
    "current folder, or OUTPUT. The file is written to a temporary file in the\n"
    "same folder first and renamed over the old one only when it is complete.\n"
    "\n"
    "  -o OUTPUT   write OUTPUT instead of ./stereo.bmp\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          the names after it are names, even if they begin with '-'\n"
    "\n"
    "Sizes: BACKGROUND is 128 to 256 pixels wide and at least as tall as DEPTH;\n"
    "the two widths add up to at most 1024. The stereogram is as wide as both\n"
    "together and as tall as DEPTH. A DEPTH pixel's value divided by 6 is how\n"
    "many pixels that point stands out. Both files may have 1, 4 or 8 bits a\n"
    "pixel, uncompressed or RLE, with any header version; 16-, 24- and 32-bit\n"
    "files are refused with the reason. The stereogram takes BACKGROUND's colours.\n"
    "\n"
    "Exit status:\n"
    "  0  the stereogram was written\n"
    "  1  the widths of BACKGROUND and DEPTH add up to more than 1024\n"
    "  2  DEPTH is taller than BACKGROUND; also a wrong option or a missing\n"
    "     argument, when the usage is printed on standard error\n"
    "  3  BACKGROUND is wider than 256 pixels\n"
    "  4  BACKGROUND is narrower than 128 pixels\n"
    "  5  BACKGROUND cannot be opened as a picture\n"
    "  6  DEPTH cannot be opened as a picture, or the output cannot be written\n"
    "     or is write-protected (then it is left as it was)\n";

// cp866_name: the program's CP866 form of a command-line name; a name CP866 cannot
// spell becomes empty, which no file has, so it fails to open.
static std::string cp866_name(const char *utf8) {
    std::string s;
    if (!utf8_to_cp866(utf8, &s)) s.clear();
    return s;
}

// wrong: a command line that cannot be run: why, then the usage, on stderr.
static int wrong(const char *why, const char *what) {
    // The two texts are joined with nothing between them, so a reason that names something ends in
    // ": " and one that doesn't is passed with an empty what. Only the reason is translated; what
    // is printed as the user typed it.
    std::fprintf(stderr, "tavrino-convert: %s%s\n%s", plat_message(why), what, usage);
    std::fputs(plat_message(N_("Try 'tavrino-convert --help' for more information.\n")), stderr);
    return 2;
}

int main(int argc, char **argv) {
    const char *files[2] = {nullptr, nullptr};
    const char *output = nullptr;
    int nfiles = 0;
    bool options = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options && a[0] == '-' && a[1]) {
            if (!std::strcmp(a, "--")) {
                options = false;
            } else if (!std::strcmp(a, "--help")) {
                std::fputs(usage, stdout);
                std::fputs(help, stdout);
                return 0;
            } else if (!std::strcmp(a, "--version")) {
                std::puts("tavrino-convert " TAVRINO_VERSION);
                return 0;
            } else if (!std::strncmp(a, "-o", 2)) {
                if (a[2]) // -oOUTPUT
                    output = a + 2;
                else if (++i < argc)
                    output = argv[i];
                else
                    return wrong(N_("option requires an argument: "), "-o");
            } else {
                return wrong(N_("unknown option: "), a);
            }
        } else if (nfiles < 2) {
            files[nfiles++] = a;
        } else {
            return wrong(N_("too many arguments: "), a);
        }
    }
    if (nfiles < 2)
        return wrong(nfiles ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), "");

    std::string out;
    if (output) {
        // A name CP866 cannot spell, or an empty one, cannot be created.
        out = cp866_name(output);
        if (out.size() >= size_t(STEREO_OUT_MAX)) out.clear();
        stereo_out = out.c_str();
    }
    initgraph(false);
    std::string bg = cp866_name(files[0]), depth = cp866_name(files[1]);
    int res = algoritm(bg.c_str(), depth.c_str());
    // Messages go to stderr, in the user's language, with the names as given.
    std::string said = res ? report_failure(res, files[0], files[1], output ? output : "stereo.bmp")
                           : report_flat(files[1]);
    if (!said.empty()) {
        if (said.back() != '\n') said += '\n';
        std::fprintf(stderr, "tavrino-convert: %s", said.c_str());
    }
    return res;
}
