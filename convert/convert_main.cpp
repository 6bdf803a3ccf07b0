// tavrino-convert [-o OUTPUT] BACKGROUND DEPTH: the synthesis for batch use,
// on the in-memory screen, writing "stereo.bmp" in the current folder or
// OUTPUT. With --fine, the fine renderer instead (true colour, PNG). The
// main of both tavrino-convert and tavrino-convert-full (convert_kinds.h).
#include "platform/cp866.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "convert/convert_kinds.h"
#include "convert/fine_convert.h"
#include "convert/job_checks.h"
#include "convert/report.h"
#include "stereo/synth.h"
#include "ui/graph.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char usage[] =
    "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine [FINE OPTIONS] [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine --dots[=SEED] [FINE OPTIONS] [-o OUTPUT] DEPTH\n";

static const char fine_help[] =
    "\n"
    "The fine mode (--fine) draws a true-colour stereogram with a finer method:\n"
    "each point of DEPTH joins two points of the picture half its separation to\n"
    "either side of it, points that one eye cannot see join nothing, and the\n"
    "separations take fractions of a pixel. DEPTH is the grey value, or the\n"
    "luminance of a colour, white near and black far; BACKGROUND is any picture\n"
    "32 to 1024 pixels wide, repeated downwards when it is shorter than DEPTH.\n"
    "The far plane repeats BACKGROUND at its own width T; the nearest points\n"
    "repeat at T * 2(1 - MU) / (2 - MU). The picture is as wide as DEPTH and T\n"
    "together and at most 16384 x 16384. It is written as stereo.png, or as\n"
    "OUTPUT, which must end in .png (PNG) or .bmp (24-bit BMP).\n"
    "\n"
    "  --fine            use the fine mode; the options below need it\n"
    "  --depth MU        how far the nearest points stand out, 0.05 to 0.75\n"
    "                    (default 0.333)\n"
    "  --oversample N    sub-pixel steps: each row is drawn N times as wide and\n"
    "                    averaged down, 1 to 8 (default 4)\n"
    "  --cross-eyed      for viewers who cross their eyes instead of looking\n"
    "                    through the picture\n"
    "  --guides          two dots on a strip above the picture, one far\n"
    "                    separation apart: look until they make three\n"
    "  --dots[=SEED]     random dots instead of BACKGROUND; the same SEED\n"
    "                    (default 1) gives the same picture\n"
    "  --separation T    the width of the random dots' pattern, 32 to 1024\n"
    "                    (default: an eighth of the picture's width)\n"
    "  --palette         an 8-bit file in BACKGROUND's colours (at most 256)\n"
    "\n"
    "In the fine mode the exit status 1 means the picture would be wider than\n"
    "16384, 2 also taller than 16384 with the guide strip, 3 and 4 BACKGROUND\n"
    "wider than 1024 or narrower than 32 pixels.\n";

static const char help[] =
    "Makes a texture stereogram of the depth map DEPTH over the texture BACKGROUND\n"
    "and writes it as an 8-bit BMP file: stereo.bmp in the current folder, or\n"
    "OUTPUT. The file is written in the same folder under no name and renamed\n"
    "over the old one only when it is complete, so a run that fails or is\n"
    "stopped leaves no temporary file and an earlier file as it was.\n"
    "\n"
    "  -o OUTPUT   write OUTPUT instead of ./stereo.bmp\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          the names after it are names, even if they begin with '-'\n"
    "\n"
    "Sizes: BACKGROUND is 128 to 256 pixels wide and at least as tall as DEPTH;\n"
    "the two widths add up to at most 1024. The stereogram is as wide as both\n"
    "together and as tall as DEPTH. A DEPTH pixel's value divided by 6 is how\n"
    "many pixels that point stands out. The stereogram takes BACKGROUND's colours.\n"
    "\n"
    "Pictures: PNG (every bit depth and colour type), JPEG, PBM/PGM/PPM/PAM (8 or\n"
    "16 bits) and BMP (1, 4 or 8 bits with a colour table, uncompressed or RLE, any\n"
    "header version; or 16, 24 or 32 bits), at most 16384 x 16384 pixels. A palette\n"
    "BMP keeps its indices: a DEPTH pixel's depth is its index. Any other DEPTH\n"
    "takes its grey value, or a colour's luminance, rounded to 8 bits (white is\n"
    "near). A BACKGROUND with a palette keeps it, a grey one its grey values; a\n"
    "colour BACKGROUND is reduced to 256 colours. Alpha is ignored.\n"
    "\n"
    "For the window program, which reads palette BMP files only, any picture\n"
    "becomes a texture (at most 256 colours, cut to at most 256 pixels across) or a\n"
    "depth map (its colour indices its greys) with ImageMagick:\n"
    "  convert in.png -crop 256x+0+0 +repage -alpha off -colors 256 -type Palette \\\n"
    "      -compress none BMP3:texture.bmp\n"
    "  convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 \\\n"
    "      gradient:black-white -write mpr:ramp +delete \\) -remap mpr:ramp \\\n"
    "      -define bmp:format=bmp3 -compress none BMP3:depth.bmp\n"
    "\n"
    "The window program, tavrino, lists the .bmp files of its folder whose names\n"
    "have at most 8.3 characters (as TEXTURE1.BMP), and reads a list again each\n"
    "time its title screen is rebuilt (after View and Convert).\n"
    "\n"
    "Exit status:\n"
    "  0  the stereogram was written\n"
    "  1  the widths of BACKGROUND and DEPTH add up to more than 1024\n"
    "  2  DEPTH is taller than BACKGROUND; also a wrong option or a missing\n"
    "     argument, when the usage is printed on standard error\n"
    "  3  BACKGROUND is wider than 256 pixels\n"
    "  4  BACKGROUND is narrower than 128 pixels\n"
    "  5  BACKGROUND cannot be used as a picture: it is missing or cannot be\n"
    "     read, it is of no kind listed above, it is damaged, it is larger than\n"
    "     16384 x 16384 pixels, or it is empty (a DEPTH of no rows; in the fine mode\n"
    "     also no columns); the message names the reason\n"
    "  6  DEPTH cannot be used as a picture, for the same reasons, or the output\n"
    "     cannot be written, is write-protected or is BACKGROUND or DEPTH itself\n"
    "     (then it is left as it was)\n"
    "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM; nothing is left behind\n";

// cp866_name: the program's CP866 form of a command-line name; a name CP866 cannot
// spell becomes empty, which no file has, so it fails to open.
static std::string cp866_name(const char *utf8) {
    std::string s;
    if (!utf8_to_cp866(utf8, &s)) s.clear();
    return s;
}

// wrong: a command line that cannot be run: why, then the usage, on stderr.
static int wrong(const char *why, const char *what) {
    std::fprintf(stderr, "tavrino-convert: %s%s\n%s", plat_message(why), what, usage);
    std::fputs(plat_message(N_("Try 'tavrino-convert --help' for more information.\n")), stderr);
    return EXIT_USAGE;
}

// value: the argument of option name, as --name=VALUE or as the next word;
// null when there is none.
static const char *value(const char *a, const char *name, int argc, char **argv, int *i) {
    size_t n = std::strlen(name);
    if (a[n] == '=') return a + n + 1;
    if (*i + 1 < argc) return argv[++*i];
    return nullptr;
}

// option_is: a is --name or --name=...
static bool option_is(const char *a, const char *name) {
    size_t n = std::strlen(name);
    return !std::strncmp(a, name, n) && (a[n] == 0 || a[n] == '=');
}

// number: the whole of text as a number within lo..hi.
static bool number(const char *text, double lo, double hi, double *out) {
    char *end;
    errno = 0;
    double v = std::strtod(text, &end);
    if (!*text || *end || errno || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

int main(int argc, char **argv) {
    plat_end_on_signals(); // Ctrl-C leaves no temporary file behind
    const char *files[2] = {nullptr, nullptr};
    const char *output = nullptr;
    int nfiles = 0;
    bool options = true; // until "--"
    bool fine = false;
    const char *fine_only = nullptr; // the first option given that needs --fine
    const char *separation = nullptr;
    FineJob job;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options && a[0] == '-' && a[1]) {
            if (!std::strcmp(a, "--")) {
                options = false;
            } else if (!std::strcmp(a, "--help")) {
                std::fputs(usage, stdout);
                std::fputs(help, stdout);
                std::fputs(fine_help, stdout);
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
            } else if (!std::strcmp(a, "--fine")) {
                fine = true;
            } else if (option_is(a, "--depth") || option_is(a, "--oversample") ||
                       option_is(a, "--separation")) {
                std::string name(a, std::strcspn(a, "="));
                const char *v = value(a, name.c_str(), argc, argv, &i);
                if (!v) return wrong(N_("option requires an argument: "), name.c_str());
                double x;
                if (name == "--depth") {
                    if (!number(v, FINE_DEPTH_MIN, FINE_DEPTH_MAX, &x))
                        return wrong(N_("--depth takes a number from 0.05 to 0.75: "), v);
                    job.opt.depth = x;
                } else if (name == "--oversample") {
                    if (!number(v, 1, FINE_OVERSAMPLE_MAX, &x) || x != int(x))
                        return wrong(N_("--oversample takes a whole number from 1 to 8: "), v);
                    job.opt.oversample = int(x);
                } else {
                    if (!number(v, FINE_TEXTURE_MIN, FINE_TEXTURE_MAX, &x) || x != int(x))
                        return wrong(N_("--separation takes a whole number from 32 to 1024: "), v);
                    job.separation = int(x);
                    separation = a;
                }
                if (!fine_only) fine_only = a;
            } else if (!std::strcmp(a, "--cross-eyed") || !std::strcmp(a, "--guides") ||
                       !std::strcmp(a, "--palette")) {
                if (a[2] == 'c') job.opt.cross_eyed = true;
                if (a[2] == 'g') job.opt.guides = true;
                if (a[2] == 'p') job.palette = true;
                if (!fine_only) fine_only = a;
            } else if (option_is(a, "--dots")) {
                job.dots = true;
                if (a[6] == '=') {
                    char *end;
                    errno = 0;
                    unsigned long long seed = std::strtoull(a + 7, &end, 10);
                    if (!a[7] || *end || errno || a[7] == '-')
                        return wrong(N_("--dots takes a whole number as its seed: "), a + 7);
                    job.seed = seed;
                }
                if (!fine_only) fine_only = a;
            } else {
                return wrong(N_("unknown option: "), a);
            }
        } else if (nfiles < 2) {
            files[nfiles++] = a;
        } else {
            return wrong(N_("too many arguments: "), a);
        }
    }
    if (fine_only && !fine) return wrong(N_("this option needs --fine: "), fine_only);
    if (separation && !job.dots) return wrong(N_("--separation needs --dots"), "");
    if (fine) {
        if (job.dots) {
            if (nfiles < 1) return wrong(N_("missing DEPTH"), "");
            if (nfiles > 1) return wrong(N_("too many arguments: "), files[1]);
            job.depth = files[0];
        } else {
            if (nfiles < 2)
                return wrong(nfiles ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), "");
            job.background = files[0];
            job.depth = files[1];
        }
        if (output && !fine_output_kind(output))
            return wrong(N_("in the fine mode OUTPUT must end in .png or .bmp: "), output);
        job.output = output;
        return convert_fine(job, argv);
    }
    if (nfiles < 2)
        return wrong(nfiles ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), "");

    if (int code = output_over_input(output ? output : "stereo.bmp", files[0], files[1]))
        return code;
    SynthJob classic;
    std::string out;
    if (output) {
        // A name CP866 cannot spell, or an empty one, cannot be created.
        out = cp866_name(output);
        if (out.size() >= size_t(STEREO_OUT_MAX)) out.clear();
        classic.output = out.c_str();
    }
    initgraph(false);
    classic.reader = classic_reader; // palette BMP files alone, or every kind
    std::string bg = cp866_name(files[0]), depth = cp866_name(files[1]);
    classic.background = bg.c_str(), classic.depth = depth.c_str();
    SynthResult res = synth(classic);
    if (res.code != EXIT_WRITTEN) convert_refused(argv);
    // Messages go to stderr, in the user's language, with the names as given.
    std::string said = res.code != EXIT_WRITTEN
                           ? report_failure(res, files[0], files[1], output ? output : "stereo.bmp")
                           : report_flat(res, files[1]);
    if (!said.empty()) {
        if (said.back() != '\n') said += '\n';
        std::fprintf(stderr, "tavrino-convert: %s", said.c_str());
    }
    return res.code;
}
