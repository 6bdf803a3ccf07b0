// tavrino-convert [-o OUTPUT] BACKGROUND DEPTH: the synthesis for batch use,
// on the in-memory screen, writing "stereo.bmp" in the current folder or
// OUTPUT. With --fine, the fine renderer instead (true colour, PNG). The
// main of both tavrino-convert and tavrino-convert-full (convert_kinds.h).
#include "convert/convert_kinds.h"
#include "convert/fine_convert.h"
#include "convert/names.h"
#include "convert/report.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/synth.h"
#include "ui/graph.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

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
    "                    (default 1) gives the same picture; the seed follows\n"
    "                    '=' (--dots 7 is refused: a map named 7 follows --)\n"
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
    "  -h, --help  show this help and exit\n"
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
    "colour BACKGROUND is reduced to 256 colours. A DEPTH with alpha lies over black\n"
    "(transparent is far); a BACKGROUND's alpha is ignored.\n"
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
    "     read, it is of no kind listed above, it is damaged, or it is larger than\n"
    "     16384 x 16384 pixels; the message names the reason\n"
    "  6  DEPTH cannot be used as a picture, for the same reasons, or the output\n"
    "     cannot be written or is write-protected (then it is left as it was)\n"
    "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM; nothing is left behind\n";

namespace {

// Options: a command line once read, the names as the user gave them (UTF-8).
// A new option is a row of OPTIONS below and a field here or in FineJob.
struct Options {
    enum Action { CONVERT, HELP, VERSION };
    Action action = CONVERT;          // the first --help or --version ends the reading
    bool fine = false;                // --fine
    const char *background = nullptr; // none with --dots
    const char *depth = nullptr;
    const char *output = nullptr; // -o; null: stereo.bmp, or stereo.png in the fine mode
    FineJob job;                  // the fine mode's options; its names are set when it runs
};

// Wrong: a command line that cannot be run: the reason, a message still to be
// translated, and the word it is about, as the user wrote it.
struct Wrong {
    const char *why;
    const char *what;
};

// Takes: how an option is given its value.
enum class Takes {
    NOTHING, // --name alone; --name=VALUE is an unknown option
    VALUE,   // --name=VALUE or --name VALUE, whatever VALUE looks like
    MAYBE,   // --name alone or --name=VALUE; the next word is never its value
    JOINED,  // -nVALUE or -n VALUE
};

// OptionRow: one option of the command line. set stores its value (null when
// it was given none) in o, or returns the reason the value is wrong, which is
// followed by the value.
struct OptionRow {
    const char *name;
    Takes takes;
    bool needs_fine; // given without --fine, the command line is wrong
    const char *(*set)(Options &o, const char *value);
};

// number: the whole of text as a number within lo..hi.
bool number(const char *text, double lo, double hi, double *out) {
    char *end;
    errno = 0;
    double v = std::strtod(text, &end);
    if (!*text || *end || errno || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

// whole: the whole of text as a whole number within lo..hi.
bool whole(const char *text, int lo, int hi, int *out) {
    double x;
    if (!number(text, lo, hi, &x) || x != int(x)) return false;
    *out = int(x);
    return true;
}

const OptionRow OPTIONS[] = {
    {"--help", Takes::NOTHING, false,
     [](Options &o, const char *) -> const char * { return o.action = Options::HELP, nullptr; }},
    {"-h", Takes::NOTHING, false,
     [](Options &o, const char *) -> const char * { return o.action = Options::HELP, nullptr; }},
    {"--version", Takes::NOTHING, false,
     [](Options &o, const char *) -> const char * { return o.action = Options::VERSION, nullptr; }},
    // The last -o wins; its value may begin with '-', even be "--".
    {"-o", Takes::JOINED, false,
     [](Options &o, const char *v) -> const char * { return o.output = v, nullptr; }},
    {"--fine", Takes::NOTHING, false,
     [](Options &o, const char *) -> const char * { return o.fine = true, nullptr; }},
    {"--depth", Takes::VALUE, true,
     [](Options &o, const char *v) -> const char * {
         return number(v, FINE_DEPTH_MIN, FINE_DEPTH_MAX, &o.job.opt.depth)
                    ? nullptr
                    : N_("--depth takes a number from 0.05 to 0.75: ");
     }},
    {"--oversample", Takes::VALUE, true,
     [](Options &o, const char *v) -> const char * {
         return whole(v, 1, FINE_OVERSAMPLE_MAX, &o.job.opt.oversample)
                    ? nullptr
                    : N_("--oversample takes a whole number from 1 to 8: ");
     }},
    {"--separation", Takes::VALUE, true,
     [](Options &o, const char *v) -> const char * {
         return whole(v, FINE_TEXTURE_MIN, FINE_TEXTURE_MAX, &o.job.separation)
                    ? nullptr
                    : N_("--separation takes a whole number from 32 to 1024: ");
     }},
    {"--cross-eyed", Takes::NOTHING, true,
     [](Options &o, const char *) -> const char * { return o.job.opt.cross_eyed = true, nullptr; }},
    {"--guides", Takes::NOTHING, true,
     [](Options &o, const char *) -> const char * { return o.job.opt.guides = true, nullptr; }},
    {"--palette", Takes::NOTHING, true,
     [](Options &o, const char *) -> const char * { return o.job.palette = true, nullptr; }},
    // --dots alone keeps the seed an earlier --dots=SEED gave.
    {"--dots", Takes::MAYBE, true,
     [](Options &o, const char *v) -> const char * {
         o.job.dots = true;
         if (!v) return nullptr;
         char *end;
         errno = 0;
         unsigned long long seed = std::strtoull(v, &end, 10);
         if (!*v || *end || errno || *v == '-')
             return N_("--dots takes a whole number as its seed: ");
         o.job.seed = seed;
         return nullptr;
     }},
};

// all_digits: text is a whole number, and nothing else.
bool all_digits(const char *text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// find_option: the row of the option word a, and the value a carries in it
// (null when none); null for an unknown option.
const OptionRow *find_option(const char *a, const char **value) {
    for (const OptionRow &row : OPTIONS) {
        size_t n = std::strlen(row.name);
        if (std::strncmp(a, row.name, n)) continue;
        *value = nullptr;
        if (row.takes == Takes::JOINED) {
            if (a[n]) *value = a + n;
            return &row;
        }
        if (!a[n]) return &row;
        if (a[n] == '=' && row.takes != Takes::NOTHING) return *value = a + n + 1, &row;
    }
    return nullptr;
}

// parse_options: the command line read, or why it cannot be run. Words are
// read in order and the first wrong one is the one reported; after "--" every
// word is a name.
std::variant<Options, Wrong> parse_options(int argc, char **argv) {
    Options o;
    const char *names[2] = {nullptr, nullptr};
    int nnames = 0;
    const char *fine_only = nullptr; // the first word given that needs --fine
    bool options = true;             // until "--"
    for (int i = 1; i < argc && o.action == Options::CONVERT; ++i) {
        const char *a = argv[i];
        if (!options || a[0] != '-' || !a[1]) { // "-" is a name
            if (nnames == 2) return Wrong{N_("too many arguments: "), a};
            names[nnames++] = a;
            continue;
        }
        if (!std::strcmp(a, "--")) {
            options = false;
            continue;
        }
        const char *v;
        const OptionRow *row = find_option(a, &v);
        if (!row) return Wrong{N_("unknown option: "), a};
        if (!v && (row->takes == Takes::VALUE || row->takes == Takes::JOINED)) {
            if (i + 1 == argc) return Wrong{N_("option requires an argument: "), row->name};
            v = argv[++i];
        }
        // "--dots 7" means the seed (--dots is the one option that may take
        // a value): said rather than 7 taken as a picture's name.
        if (!v && row->takes == Takes::MAYBE && i + 1 < argc && all_digits(argv[i + 1]))
            return Wrong{N_("the seed follows '=': --dots="), argv[i + 1]};
        if (const char *why = row->set(o, v)) return Wrong{why, v};
        if (row->needs_fine && !fine_only) fine_only = a;
    }
    if (o.action != Options::CONVERT) return o;

    if (fine_only && !o.fine) return Wrong{N_("this option needs --fine: "), fine_only};
    if (o.job.separation && !o.job.dots) return Wrong{N_("--separation needs --dots"), ""};
    if (o.job.dots) { // and so --fine
        if (nnames < 1) return Wrong{N_("missing DEPTH"), ""};
        if (nnames > 1) return Wrong{N_("too many arguments: "), names[1]};
        o.depth = names[0];
    } else {
        if (nnames < 2)
            return Wrong{nnames ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), ""};
        o.background = names[0];
        o.depth = names[1];
    }
    if (o.fine && o.output && !fine_output_kind(o.output))
        return Wrong{N_("in the fine mode OUTPUT must end in .png or .bmp: "), o.output};
    return o;
}

// wrong: a command line that cannot be run: why, then the usage, on stderr.
int wrong(const Wrong &w) {
    std::fprintf(stderr, "tavrino-convert: %s%s\n%s", plat_message(w.why), w.what, usage);
    std::fputs(plat_message(N_("Try 'tavrino-convert --help' for more information.\n")), stderr);
    return EXIT_USAGE;
}

// fine_takes: a classic refusal for sizes (statuses 1 to 4) that the fine
// mode takes: a BACKGROUND 32 to 1024 wide, repeated downwards, and a
// stereogram up to 16384 wide.
bool fine_takes(const SynthResult &r) {
    const Found &n = r.found;
    switch (r.code) {
    case EXIT_TOO_WIDE:
    case EXIT_TOO_TALL:
    case EXIT_BG_WIDE:
    case EXIT_BG_NARROW:
        return n.gor2 >= FINE_TEXTURE_MIN && n.gor2 <= FINE_TEXTURE_MAX &&
               (n.gor < 0 || n.gor + n.gor2 <= FINE_SIZE_MAX);
    default:
        return false;
    }
}

// convert_classic: the old program's synthesis on the in-memory screen, with
// the batch tool's messages; the exit status.
int convert_classic(const Options &o, char **argv) {
    SynthJob classic;
    std::string out;
    if (o.output) {
        // A name longer than any the system takes cannot be created.
        out = o.output;
        if (out.size() >= size_t(STEREO_OUT_MAX)) out.clear();
        classic.output = out.c_str();
    }
    initgraph(false);
    classic.reader = convert_reader; // palette BMP files alone, or every kind
    classic.background = o.background, classic.depth = o.depth;
    SynthResult res = synth(classic);
    if (res.code != EXIT_WRITTEN) convert_refused(argv);
    // Messages go to stderr, in the user's language, with the names as given.
    if (res.code == EXIT_WRITTEN)
        for (const std::string &line : report_map_look(o.depth, res.why.colour, res.why.shaped))
            std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
    std::string said =
        res.code != EXIT_WRITTEN
            ? report_failure(res, o.background, o.depth, o.output ? o.output : "stereo.bmp")
            : report_flat(res, o.depth);
    if (fine_takes(res)) said += plat_message(N_("; tavrino-convert --fine takes these sizes"));
    if (!said.empty()) {
        if (said.back() != '\n') said += '\n';
        std::fprintf(stderr, "tavrino-convert: %s", said.c_str());
    }
    return res.code;
}

} // namespace

int main(int argc, char **argv) {
    plat_end_on_signals(); // Ctrl-C leaves no temporary file behind
    plat_names_as_given(); // any name the system takes, in both modes
    std::variant<Options, Wrong> read = parse_options(argc, argv);
    if (const Wrong *w = std::get_if<Wrong>(&read)) return wrong(*w);
    const Options &o = std::get<Options>(read);
    switch (o.action) {
    case Options::HELP:
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        std::fputs(fine_help, stdout);
        return 0;
    case Options::VERSION:
        std::puts("tavrino-convert " TAVRINO_VERSION);
        return 0;
    case Options::CONVERT:
        break;
    }
    if (!o.fine) return convert_classic(o, argv);
    FineJob job = o.job;
    job.background = o.background;
    job.depth = o.depth;
    job.output = o.output;
    return convert_fine(job, argv);
}
