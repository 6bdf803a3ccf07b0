// tavrino-convert [-o OUTPUT] BACKGROUND DEPTH: the synthesis for batch use,
// on the in-memory screen, writing "stereo.bmp" in the current folder or
// OUTPUT. With --fine, the fine renderer instead (true colour, PNG). The
// main of both tavrino-convert and tavrino-convert-full (convert_kinds.h).
#include "convert/convert_kinds.h"
#include "convert/fine_convert.h"
#include "convert/job_checks.h"
#include "convert/names.h"
#include "convert/phases.h"
#include "convert/report.h"
#include "convert/reveal_convert.h"
#include "pictures/motion.h"
#include "convert/views_convert.h"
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

// Turns a command line into one job and runs it, the exit status being the job's own.
// parse_options reads the words through the OPTIONS table into an Options, whose FineJob gathers
// the fine settings as they come, and then checks which options go together; a Wrong comes back
// for the first thing that does not fit. main prints that or a help text, or else picks the path
// in a fixed order: a view, the reveal, the classic synthesis, and last the fine mode, which also
// draws scenes and films. The names kept are pointers into argv, so nothing owns or frees them.
static const char usage[] =
    "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine [FINE OPTIONS] [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine --dots[=SEED] [FINE OPTIONS] [-o OUTPUT] DEPTH\n"
    "       tavrino-convert --text WORDS | --model FILE [SCENE OPTIONS]\n"
    "                       [FINE OPTIONS] [-o OUTPUT] [BACKGROUND]\n"
    "       tavrino-convert --reveal [--cross-eyed] [--shaded] [-o OUTPUT] STEREOGRAM\n"
    "       tavrino-convert --fine [FILM OPTIONS] -o FILM BACKGROUND [DEPTH]\n"
    "       tavrino-convert --anaglyph|--pair|--wiggle [VIEW OPTIONS] [-o OUTPUT]\n"
    "           BACKGROUND DEPTH | --dots[=SEED] DEPTH | --reveal STEREOGRAM\n"
    "       tavrino-convert --swap [--cross-eyed] [-o OUTPUT] STEREOGRAM\n";

// The ranges and defaults here are plain text, while the table below checks against constants such
// as FINE_DEPTH_MIN and FINE_OVERSAMPLE_MAX. A changed constant therefore needs its number changed
// here and in the row's own message as well.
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
    "True sizes: --dpi, --eye-sep, --distance and --print-width set the\n"
    "separations from the viewing geometry instead of the texture's width: a\n"
    "point z behind the picture, seen by eyes E apart from the distance D,\n"
    "repeats every E * z / (D + z). The far plane lies 45 cm behind the picture,\n"
    "the nearest points MU of that in front of it; the texture is scaled to the\n"
    "far repeat, drawn to a fraction of a pixel. Lengths take mm, cm or in. The\n"
    "resolution is written into the file (PNG pHYs, BMP pixels a metre).\n"
    "\n"
    "  --dpi N           the picture's resolution, 10 to 10000 dots an inch\n"
    "  --eye-sep LEN     between the eyes (default 63mm)\n"
    "  --distance LEN    from the eyes to the picture (default 45cm)\n"
    "  --print-width LEN the whole picture's width: with --dpi the map is\n"
    "                    scaled to fill it, without it the resolution is chosen\n"
    "\n"
    "With --dots --separation T the far repeat stays T pixels and --dpi only\n"
    "records and checks it. A warning says when the far repeat is wider than the\n"
    "eyes are apart (it cannot be fused) or narrower than a third of that (the\n"
    "eyes may lock onto every other repeat).\n"
    "\n"
    "The fine mode warns on standard error, and still draws the picture, when\n"
    "BACKGROUND is nearly uniform or repeats within itself (the eyes may match the\n"
    "wrong copies), when its left and right edges differ (the seams show), when\n"
    "DEPTH is nearly flat, and when the narrowest repeat is under a tenth of the\n"
    "eyes' 63 mm (at --dpi, or a screen's 96 dots an inch).\n"
    "\n"
    "In the fine mode the exit status 1 means the picture would be wider than\n"
    "16384, 2 also taller than 16384 with the guide strip, 3 and 4 BACKGROUND\n"
    "wider than 1024 or narrower than 32 pixels.\n"
    "\n"
    "Films: an OUTPUT ending in .gif, .webp, .webm (VP9) or .mp4 (H.264), or a\n"
    "numbered PNG name (out%04d.png: out0001.png, out0002.png ...), is a film of\n"
    "fine stereograms, one a depth map. The maps come from --frames, or DEPTH is a\n"
    "video (WebM, MP4, MKV, AVI, GIF), or one picture used for every frame. A\n"
    "pixel whose depth did not change between two frames is the same in both. A\n"
    "GIF takes one palette for all its frames, from the texture; GIF and WebP\n"
    "loop. The film is written beside its name and takes its place when complete;\n"
    "on a terminal a line tells the frames done and the time left.\n"
    "\n"
    "  --frames MAPS     the depth maps: a numbered name (map%04d.png, from the\n"
    "                    first of 0 to 9 there is to the first missing), or a\n"
    "                    text file naming one map a line\n"
    "  --frame-count N   at most N frames, 1 to 10000 (a film has at most 10000)\n"
    "  --fps F           frames a second, 1 to 120 (default: the video's, or 25)\n"
    "  --fresh-dots      with --dots, new dots every frame (SEED, SEED + 1 ...),\n"
    "                    so that no still shows the shape\n"
    "\n"
    "A film's frames that do not make one (none, of different sizes, one that\n"
    "cannot be read, more than 10000, a --frames file that is no list of names) or\n"
    "a video codec this system lacks: status 6.\n";

// main prints this after fine_help, and the text leans on that order: it speaks of the fine mode
// and of random dots as already explained.
static const char scene_help[] =
    "\n"
    "Scenes: --text or --model makes the depth map instead of a DEPTH picture, and\n"
    "draws it in the fine mode (no --fine needed), over BACKGROUND when one is\n"
    "named, else over random dots as with --dots. The map is 1280 x 720 unless\n"
    "--size or --size-of says otherwise; words and models fill it less a margin of a\n"
    "sixteenth of its smaller side, white near over a black base. OUTPUT ends in\n"
    ".png or .bmp, or names a film, whose frames show the scene moving (50 frames\n"
    "unless --frame-count says otherwise).\n"
    "\n"
    "  --text WORDS      the words, in UTF-8; \\n, or another --text, starts a new\n"
    "                    line, each line centred\n"
    "  --bevel PX        the letters' shoulders rise as a quarter circle over PX\n"
    "                    pixels, 0 for upright edges (default: 60% of the thickest\n"
    "                    stroke's half-width: shoulders slope, crests stay level)\n"
    "  --font FILE       a TrueType or OpenType font (default DejaVu Sans Bold, from\n"
    "                    fonts-dejavu-core)\n"
    "  --model FILE      a 3D model: OBJ, STL (ASCII or binary), PLY (ASCII or\n"
    "                    binary), glTF 2.0 (.gltf or .glb); a file it needs is read\n"
    "                    from the model's own folder only, never from a URL; at most\n"
    "                    10000000 triangles\n"
    "  --view Y,P,R      turn the model by YAW, PITCH and ROLL degrees (y up, the\n"
    "                    model facing the viewer before it is turned)\n"
    "  --perspective FOV a perspective with a vertical field of view of FOV degrees,\n"
    "                    1 to 150 (default: orthographic)\n"
    "  --size WxH        the depth map's size, each side 1 to 16384\n"
    "  --size-of PICTURE the depth map as large as PICTURE, say the depth map of\n"
    "                    a stereogram to be made again with words or a model\n"
    "  --turn DEGREES    in a film, the model turns by DEGREES about its vertical\n"
    "                    axis over the frames, like a turntable (360: once round)\n"
    "  --swing           in a film, the model rocks 30 degrees to either side and\n"
    "                    back\n"
    "  --zoom            in a film, the model comes nearer, from half its size\n"
    "  --scroll          in a film, the words move right to left, once across\n"
    "\n"
    "Shaping, of a scene or of DEPTH (it needs the fine mode), in this order:\n"
    "  --invert          near becomes far\n"
    "  --levels LO,HI    depth LO (0 to 1) becomes far and HI near\n"
    "  --gamma G         depth d becomes d^(1/G), 0.05 to 20: above 1 brings the\n"
    "                    middle nearer\n"
    "  --smooth PX       a Gaussian blur of PX pixels (its standard deviation)\n"
    "  --save-depth FILE.png  also write the 16-bit depth map used, to edit and use\n"
    "                    again as DEPTH\n"
    "\n"
    "A model, font or text that cannot be used ends the run with status 6 and a\n"
    "message that names it and the reason; nothing is written.\n";

// --cross-eyed is explained here a second time because it has another meaning in the reveal: it
// tells how the given STEREOGRAM was made, not how the result is to be viewed.
static const char reveal_help[] =
    "\n"
    "The reveal (--reveal) finds the depth hidden in a single-image stereogram,\n"
    "with random dots or a texture, made by this tool or another: each point is\n"
    "matched against its partners to either side, and how far apart they are\n"
    "gives its depth. It writes depth.png, or OUTPUT, which must end in .png: a\n"
    "16-bit grey depth map, white near and black far. A picture in which nothing\n"
    "repeats along the rows, as a photograph, gives \"no repeat found\", exit\n"
    "status 7, and no file.\n"
    "\n"
    "  --reveal          find the depth hidden in STEREOGRAM\n"
    "  --cross-eyed      STEREOGRAM is made for viewers who cross their eyes:\n"
    "                    its wider repeats are nearer\n"
    "  --shaded          a shaded relief, lit from the upper left, instead of\n"
    "                    the depth map\n";

// What the views take is told in the last paragraph, and view_takes holds the same list in code;
// the two have to change together.
static const char views_help[] =
    "\n"
    "The same scene can be shown in other ways, from a depth map and a texture\n"
    "(tiled over the map), a depth map and random dots, or a stereogram that is\n"
    "revealed first (--reveal). The two eyes' views shift each point by half its\n"
    "disparity: the separation a stereogram would give it, less that of the\n"
    "nearest points, which lie on the screen while the rest lies behind.\n"
    "\n"
    "  --anaglyph        one picture for red and cyan glasses, red on the left eye\n"
    "                    (anaglyph.png; .png or .bmp)\n"
    "  --pair            the two views side by side, the left eye's on the left\n"
    "                    (pair.png; .png or .bmp); with --cross-eyed swapped, for\n"
    "                    crossed eyes\n"
    "  --wiggle          the two views in turn, a looping GIF (wiggle.gif)\n"
    "  --swap            STEREOGRAM revealed and drawn again with its own texture\n"
    "                    for the other way of viewing: wall-eyed becomes cross-eyed,\n"
    "                    or with --cross-eyed the other way round (swapped.png;\n"
    "                    .png or .bmp)\n"
    "\n"
    "They take --depth, --dots and --separation as the fine mode does; with\n"
    "--reveal, --cross-eyed tells that STEREOGRAM is made for crossed eyes.\n";

// Printed as it stands, straight after usage and without plat_message, unlike the reasons in
// Wrong, which are translated when they are shown. The exit statuses listed at its end are what
// scripts rely on, so a new status belongs here too.
static const char help[] =
    "Make a stereogram of your own picture: the fine mode takes a PNG or JPEG\n"
    "depth map (grey, white near and black far) and a texture 32 to 1024 pixels\n"
    "wide (a photo scaled down), or random dots with --dots instead of it:\n"
    "  tavrino-convert --fine -o stereo.png texture.jpg depth.png\n"
    "In a browser, the page's \"Make a stereogram (Studio)\" does the same and\n"
    "scales big pictures itself.\n"
    "\n"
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
    "     read, it is of no kind listed above, it is damaged, it is larger than\n"
    "     16384 x 16384 pixels, or it is empty (a DEPTH of no rows; in the fine mode\n"
    "     also no columns); the message names the reason\n"
    "  6  DEPTH cannot be used as a picture, for the same reasons, or the output\n"
    "     cannot be written, is write-protected or is BACKGROUND or DEPTH itself\n"
    "     (then it is left as it was); or the model, the font or the words of a\n"
    "     scene cannot be used\n"
    "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM; nothing is left behind\n";

namespace {

// Options: a command line once read, the names as the user gave them (UTF-8).
// A new option is a row of OPTIONS below and a field here or in FineJob.
struct Options {
    // CONVERT is both the starting value and the condition for reading on in parse_options, so any
    // other action stops the loop at the word that set it.
    enum Action { CONVERT, HELP, VERSION };
    Action action = CONVERT;          // the first --help or --version ends the reading
    bool fine = false;                // --fine
    bool reveal = false;              // --reveal
    bool shaded = false;              // --shaded, with --reveal
    // Tested as a truth value throughout, which relies on VIEW_NONE being zero and every other
    // kind being nonzero.
    int view = VIEW_NONE;             // --anaglyph, --pair, --wiggle or --swap
    // Kept apart from view because view holds just the last one given; without this flag "--pair
    // --wiggle" would pass for a plain --wiggle.
    bool two_views = false;           // more than one of them was given
    const char *background = nullptr; // none with --dots
    // Holds STEREOGRAM for --reveal and --swap, and main moves it to the right field of the job.
    // It stays null for a scene and with --frames, where the maps come from elsewhere.
    const char *depth = nullptr;
    const char *output = nullptr; // -o; null: stereo.bmp, or stereo.png in the fine mode
    // Options write straight into this while the words are read, so it may hold settings that do
    // not go together until the checks at the end of parse_options have passed.
    FineJob job;                  // the fine mode's options; its names are set when it runs
};

// Wrong: a command line that cannot be run: the reason, a message still to be
// translated, and the word it is about, as the user wrote it.
struct Wrong {
    // Marked with N_ where it is written and translated in wrong(), so the table and the checks
    // can hand it on as a plain constant.
    const char *why;
    // An empty string when the reason stands alone, never null, since wrong() prints it with %s.
    // Reasons that are followed by a word end in a colon and a space.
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
// Needs: what an option is wrong without.
enum Needs {
    // These values index the needs array in parse_options, which has SCENE + 1 places. SCENE must
    // stay the last one, or a row with a later value would write past the end.
    ALONE, // nothing
    FINE,  // --fine (a scene brings it)
    TEXT,  // --text
    MODEL, // --model
    SCENE, // --text or --model
};

// The rows carry lambdas that capture nothing, so each turns into a plain function pointer and the
// table can be constant. What a row needs is not checked when it is met but after the last word,
// so "--guides --fine" and "--fine --guides" mean the same.
struct OptionRow {
    const char *name;
    Takes takes;
    Needs needs;
    // Called while the words are still being read, so it may judge its own value but not how that
    // fits with other options, which may yet follow.
    const char *(*set)(Options &o, const char *value);
};

// number: the whole of text as a number within lo..hi.
bool number(const char *text, double lo, double hi, double *out) {
    // strtod does the reading, and end tells where it stopped: for "0.5x" that is the x, so the
    // text is refused instead of being read as 0.5.
    char *end;
    // strtod sets errno when a number is out of its range but does not clear it on success, so a
    // value left by an earlier call would refuse a good number.
    errno = 0;
    double v = std::strtod(text, &end);
    // An empty text has to be tested by itself, because strtod then stops at the end of the string
    // just as it does after a good number. The range is written as a negated "within", so that a
    // NaN, for which both comparisons are false, is refused too.
    if (!*text || *end || errno || !(v >= lo && v <= hi)) return false;
    *out = v;
    // *out is written on success alone, so a refused text leaves the default or an earlier value
    // in place.
    return true;
}

// whole: the whole of text as a whole number within lo..hi.
bool whole(const char *text, int lo, int hi, int *out) {
    // Read as a double first, so that whole numbers in other spellings pass: "4.0" and "1e2" are
    // taken as 4 and 100, while 2.5 differs from int(2.5), which is 2, and is refused.
    double x;
    // The range test runs before the cast and must stay first: converting a double that does not
    // fit an int is undefined.
    if (!number(text, lo, hi, &x) || x != int(x)) return false;
    *out = int(x);
    return true;
}

// numbers: the whole of text as n numbers apart by commas, each within lo..hi.
bool numbers(const char *text, int n, double lo, double hi, double *out) {
    // A copy, since each round cuts the piece it has read off the front.
    std::string t(text);
    for (int i = 0; i < n; ++i) {
        size_t comma = t.find(',');
        // A comma must follow each piece but the last. With n = 3, "30,20" fails at i = 1, where
        // no comma is left although a third piece is due, and "1,2,3,4" fails at i = 2, where
        // there is still one.
        if ((comma == std::string::npos) != (i == n - 1)) return false;
        // Without a comma substr takes all that is left. An empty piece, as in "30,,0", is refused
        // by number. On failure the earlier places of out are already written, so callers pass an
        // array of their own and copy from it on success.
        if (!number(t.substr(0, comma).c_str(), lo, hi, &out[i])) return false;
        t = comma == std::string::npos ? "" : t.substr(comma + 1);
    }
    return true;
}

// words: a --text as its lines: the two characters \n start a new line and
// \\ stands for one backslash.
std::string words(const char *v) {
    // The typed characters a\nb become two lines, a and b, while a\\nb stays one line holding a
    // backslash and an n. A backslash before any other character is kept as it is.
    std::string w;
    for (const char *p = v; *p; ++p) {
        // Looking at p[1] stays within the string: p[0] is not the terminator here, so p[1] is at
        // worst the terminator itself, and a backslash at the very end falls through to the plain
        // copy.
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == '\\')) {
            w += p[1] == 'n' ? '\n' : '\\';
            // Steps over the second character of the pair. Otherwise the second backslash of \\n
            // would be read again, together with the n, as a line break.
            ++p;
        } else {
            w += *p;
        }
    }
    return w;
}

// set_view: one of the other ways of seeing; given twice, the same one.
const char *set_view(Options &o, int view) {
    // "--pair --pair" leaves the flag alone, since both are the same kind; "--pair --wiggle" sets
    // it, and a later repeat does not clear it.
    if (o.view && o.view != view) o.two_views = true;
    o.view = view;
    // Never a reason of its own: the clash is between two options, not about one value, so
    // parse_options reports it after the last word.
    return nullptr;
}

// view_takes: whether the views take this option of the fine mode's.
bool view_takes(const char *name) {
    // Called with the row's name, not the word as typed, so "--dots=7" is found as --dots. main
    // copies just these settings into the ViewJob; a name added here without a copy there would be
    // accepted and then have no effect.
    for (const char *n : {"--depth", "--dots", "--separation", "--cross-eyed"})
        if (!std::strcmp(name, n)) return true;
    return false;
}

// find_option goes through these rows from the top and takes the first that fits. An option given
// twice is simply set twice, so its last value holds, except for --text, which adds a line each
// time. Values are checked here, one by one; the constants give the limits and the messages spell
// them out.
const OptionRow OPTIONS[] = {
    {"--help", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.action = Options::HELP, nullptr; }},
    {"-h", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.action = Options::HELP, nullptr; }},
    {"--version", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.action = Options::VERSION, nullptr; }},
    // The last -o wins; its value may begin with '-', even be "--".
    {"-o", Takes::JOINED, ALONE,
     [](Options &o, const char *v) -> const char * { return o.output = v, nullptr; }},
    {"--fine", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.fine = true, nullptr; }},
    {"--depth", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return number(v, FINE_DEPTH_MIN, FINE_DEPTH_MAX, &o.job.opt.depth)
                    ? nullptr
                    : N_("--depth takes a number from 0.05 to 0.75: ");
     }},
    {"--oversample", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return whole(v, 1, FINE_OVERSAMPLE_MAX, &o.job.opt.oversample)
                    ? nullptr
                    : N_("--oversample takes a whole number from 1 to 8: ");
     }},
    {"--separation", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         // The least value is 32, so 0 in this field can mean that no --separation was given,
         // which is how parse_options tests it.
         return whole(v, FINE_TEXTURE_MIN, FINE_TEXTURE_MAX, &o.job.separation)
                    ? nullptr
                    : N_("--separation takes a whole number from 32 to 1024: ");
     }},
    {"--cross-eyed", Takes::NOTHING, FINE,
     [](Options &o, const char *) -> const char * { return o.job.opt.cross_eyed = true, nullptr; }},
    {"--guides", Takes::NOTHING, FINE,
     [](Options &o, const char *) -> const char * { return o.job.opt.guides = true, nullptr; }},
    {"--dpi", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return number(v, 10, 10000, &o.job.sizes.dpi)
                    ? nullptr
                    : N_("--dpi takes a number from 10 to 10000: ");
     }},
    {"--eye-sep", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         // true_length reads the number together with its unit, which number could not do: it
         // refuses whatever follows the digits.
         return true_length(v, &o.job.sizes.eye_sep)
                    ? nullptr
                    : N_("--eye-sep takes a length such as 63mm, 6.3cm or 2.5in: ");
     }},
    {"--distance", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return true_length(v, &o.job.sizes.distance)
                    ? nullptr
                    : N_("--distance takes a length such as 45cm, 450mm or 18in: ");
     }},
    {"--print-width", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return true_length(v, &o.job.sizes.print_width)
                    ? nullptr
                    : N_("--print-width takes a length such as 20cm, 200mm or 8in: ");
     }},
    {"--palette", Takes::NOTHING, FINE,
     [](Options &o, const char *) -> const char * { return o.job.palette = true, nullptr; }},
    {"--reveal", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.reveal = true, nullptr; }},
    {"--shaded", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return o.shaded = true, nullptr; }},
    {"--anaglyph", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return set_view(o, VIEW_ANAGLYPH); }},
    {"--pair", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return set_view(o, VIEW_PAIR); }},
    {"--wiggle", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return set_view(o, VIEW_WIGGLE); }},
    {"--swap", Takes::NOTHING, ALONE,
     [](Options &o, const char *) -> const char * { return set_view(o, VIEW_SWAP); }},
    // --dots alone keeps the seed an earlier --dots=SEED gave.
    {"--dots", Takes::MAYBE, FINE,
     [](Options &o, const char *v) -> const char * {
         // Set whether or not a seed comes along. A null v is the plain --dots, which is complete
         // at this point.
         o.job.dots = true;
         if (!v) return nullptr;
         char *end;
         // As in number: strtoull reports a seed too large for it through errno, which must be
         // clear beforehand.
         errno = 0;
         unsigned long long seed = std::strtoull(v, &end, 10);
         // strtoull does not refuse "-1" but wraps it round to its largest value, so the minus
         // sign has to be looked for here. The empty value of "--dots=" is refused by the first
         // test.
         if (!*v || *end || errno || *v == '-')
             return N_("--dots takes a whole number as its seed: ");
         o.job.seed = seed;
         return nullptr;
     }},
    // A scene is drawn by the fine renderer: --text and --model choose it.
    {"--text", Takes::VALUE, ALONE,
     [](Options &o, const char *v) -> const char * {
         // The flag, not the length of the words, tells that an earlier --text was there, so an
         // empty one still counts as a line: an empty --text followed by "--text A" gives a blank
         // line above the A.
         if (o.job.text) o.job.words += '\n';
         o.job.words += words(v);
         o.job.text = true;
         return nullptr;
     }},
    {"--bevel", Takes::VALUE, TEXT,
     [](Options &o, const char *v) -> const char * {
         return whole(v, 0, SCENE_BEVEL_MAX, &o.job.bevel)
                    ? nullptr
                    : N_("--bevel takes a whole number of pixels from 0 to 4096: ");
     }},
    {"--font", Takes::VALUE, TEXT,
     [](Options &o, const char *v) -> const char * { return o.job.font = v, nullptr; }},
    {"--model", Takes::VALUE, ALONE,
     [](Options &o, const char *v) -> const char * {
         // A pointer that is not null is what marks a model job from here on, in the checks below
         // and in the tool that picks which program draws it.
         o.job.model = v;
         return nullptr;
     }},
    {"--view", Takes::VALUE, MODEL,
     [](Options &o, const char *v) -> const char * {
         // Read into a local array, so that view changes either in all three angles or not at all.
         double a[3];
         if (!numbers(v, 3, -3600, 3600, a))
             return N_("--view takes three angles in degrees, YAW,PITCH,ROLL: ");
         o.job.view.yaw = a[0], o.job.view.pitch = a[1], o.job.view.roll = a[2];
         return nullptr;
     }},
    {"--perspective", Takes::VALUE, MODEL,
     [](Options &o, const char *v) -> const char * {
         return number(v, SCENE_FOV_MIN, SCENE_FOV_MAX, &o.job.view.fov)
                    ? nullptr
                    : N_("--perspective takes a field of view from 1 to 150 degrees: ");
     }},
    {"--size", Takes::VALUE, SCENE,
     [](Options &o, const char *v) -> const char * {
         std::string t(v);
         size_t x = t.find('x');
         // For "640x480" x is 3, and the pieces are "640" and "480". In "1x2x3" the second piece
         // is "2x3", which whole refuses at its x. Both sides are at least 1, so a nonzero width
         // later tells that --size was given.
         if (x == std::string::npos ||
             !whole(t.substr(0, x).c_str(), 1, SCENE_SIZE_MAX, &o.job.width) ||
             !whole(t.substr(x + 1).c_str(), 1, SCENE_SIZE_MAX, &o.job.height))
             return N_("--size takes WIDTHxHEIGHT, each from 1 to 16384: ");
         return nullptr;
     }},
    {"--size-of", Takes::VALUE, SCENE,
     [](Options &o, const char *v) -> const char * { return o.job.size_of = v, nullptr; }},
    // Shaping, of a scene or of DEPTH.
    {"--invert", Takes::NOTHING, FINE,
     [](Options &o, const char *) -> const char * { return o.job.shaping.invert = true, nullptr; }},
    {"--levels", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         double a[2];
         // LO and HI may touch the ends, as in "0,1", but not each other: "0.5,0.5" leaves no
         // range between them and is refused.
         if (!numbers(v, 2, 0, 1, a) || !(a[0] < a[1]))
             return N_("--levels takes two numbers LO,HI from 0 to 1, LO below HI: ");
         o.job.shaping.low = a[0], o.job.shaping.high = a[1];
         return nullptr;
     }},
    {"--gamma", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         if (number(v, SCENE_GAMMA_MIN, SCENE_GAMMA_MAX, &o.job.shaping.gamma)) return nullptr;
         return N_("--gamma takes a number from 0.05 to 20: ");
     }},
    {"--smooth", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         if (number(v, 0, SCENE_SMOOTH_MAX, &o.job.shaping.smooth)) return nullptr;
         return N_("--smooth takes a number of pixels from 0 to 256: ");
     }},
    {"--save-depth", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         // The name's ending is judged while the words are read, so a wrong one is reported before
         // any map is made.
         if (!ends_with(v, ".png")) return N_("--save-depth must end in .png: ");
         o.job.save_depth = v;
         return nullptr;
     }},
    // A film's options; its OUTPUT's name says which kind of film.
    {"--frames", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * { return o.job.frames = v, nullptr; }},
    {"--frame-count", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         // The lower limit of 1 keeps 0 free to mean "not given", which the check for a film
         // relies on; --fps works the same way.
         return whole(v, 1, MOTION_FRAMES_MAX, &o.job.frame_count)
                    ? nullptr
                    : N_("--frame-count takes a whole number from 1 to 10000: ");
     }},
    {"--fps", Takes::VALUE, FINE,
     [](Options &o, const char *v) -> const char * {
         return number(v, MOTION_FPS_MIN, MOTION_FPS_MAX, &o.job.fps)
                    ? nullptr
                    : N_("--fps takes a number from 1 to 120: ");
     }},
    {"--fresh-dots", Takes::NOTHING, FINE,
     [](Options &o, const char *) -> const char * { return o.job.fresh_dots = true, nullptr; }},
    // A scene's motion over a film.
    {"--turn", Takes::VALUE, MODEL,
     [](Options &o, const char *v) -> const char * {
         // A negative angle is allowed and may be written as the next word, "--turn -360", because
         // an option of this sort takes the word after it whatever it looks like.
         return number(v, -3600, 3600, &o.job.turn)
                    ? nullptr
                    : N_("--turn takes a number of degrees from -3600 to 3600: ");
     }},
    {"--swing", Takes::NOTHING, MODEL,
     [](Options &o, const char *) -> const char * { return o.job.swing = true, nullptr; }},
    {"--zoom", Takes::NOTHING, MODEL,
     [](Options &o, const char *) -> const char * { return o.job.zoom = true, nullptr; }},
    {"--scroll", Takes::NOTHING, TEXT,
     [](Options &o, const char *) -> const char * { return o.job.scroll = true, nullptr; }},
};

// all_digits: text is a whole number, and nothing else.
bool all_digits(const char *text) {
    // Without this an empty word would pass, since the loop below would find nothing wrong in it.
    if (!*text) return false;
    // Looks at the characters alone, not at the size of the number. "7" counts, while "7.png" and
    // "-7" do not, so a map with such a name can still follow --dots.
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// find_option: the row of the option word a, and the value a carries in it
// (null when none); null for an unknown option.
const OptionRow *find_option(const char *a, const char **value) {
    // A plain search from the top suffices, and the order of rows such as --size and --size-of
    // does not matter, because a row whose name is merely the beginning of the word is passed over
    // below.
    for (const OptionRow &row : OPTIONS) {
        size_t n = std::strlen(row.name);
        // Nonzero means that the word does not begin with the row's name. A word that does may
        // still be a longer option, which the character at a[n] decides.
        if (std::strncmp(a, row.name, n)) continue;
        *value = nullptr;
        // For "-oout.png" the value starts right after the name. For "-o" alone it stays null, and
        // parse_options takes the next word. This row claims every word that begins with its name,
        // so a later option beginning with -o would never be reached.
        if (row.takes == Takes::JOINED) {
            if (a[n]) *value = a + n;
            return &row;
        }
        if (!a[n]) return &row;
        // "--depth=" gives an empty value, not a null one, so the next word is left alone and the
        // empty text is refused by the option itself. For "--size-of" against the row --size, a[n]
        // is '-', and the search goes on. An option that takes nothing falls through as well, so
        // "--fine=1" ends as unknown.
        if (a[n] == '=' && row.takes != Takes::NOTHING) return *value = a + n + 1, &row;
    }
    return nullptr;
}

// parse_options: the command line read, or why it cannot be run. Words are
// read in order and the first wrong one is the one reported; after "--" every
// word is a name.
std::variant<Options, Wrong> parse_options(int argc, char **argv) {
    Options o;
    // Two is the most that any form of the command takes. What the names stand for is settled
    // after the loop, once the mode is known.
    const char *names[2] = {nullptr, nullptr};
    int nnames = 0;
    // The first word given of each kind of Needs, so that one given alone is
    // named as it was written.
    const char *needs[SCENE + 1] = {};
    const char *fine_only = nullptr; // the first word given that needs --fine, but --cross-eyed
    const char *cross = nullptr;     // the first that needs --fine, --cross-eyed too
    const char *no_view = nullptr;   // the first that needs --fine and the views do not take
    bool options = true;             // until "--"
    // The action is tested before each word, so a mistake ahead of --help is still reported, while
    // whatever follows --help is never read.
    for (int i = 1; i < argc && o.action == Options::CONVERT; ++i) {
        const char *a = argv[i];
        // An empty word is a name too, as its first character is not '-'.
        if (!options || a[0] != '-' || !a[1]) { // "-" is a name
            // A third name is wrong in every mode and ends the reading at once. Modes that take
            // fewer names check for that below.
            if (nnames == 2) return Wrong{N_("too many arguments: "), a};
            names[nnames++] = a;
            continue;
        }
        // Seen by the first "--" alone: once options is false, a second one is caught above and
        // becomes a name.
        if (!std::strcmp(a, "--")) {
            options = false;
            continue;
        }
        // Left without a value here: find_option fills it in for each row it returns, and when it
        // returns none the word is refused before v is read.
        const char *v;
        const OptionRow *row = find_option(a, &v);
        if (!row) return Wrong{N_("unknown option: "), a};
        // Options that may go without a value are left out, so a bare --dots keeps its null and
        // set can tell it from "--dots=".
        if (!v && (row->takes == Takes::VALUE || row->takes == Takes::JOINED)) {
            if (i + 1 == argc) return Wrong{N_("option requires an argument: "), row->name};
            // The extra step in i uses the word up, so it is not read again as an option or a
            // name: "-o --" writes to a file called "--".
            v = argv[++i];
        }
        // "--dots 7" means the seed (--dots is the one option that may take
        // a value): said rather than 7 taken as a picture's name.
        if (!v && row->takes == Takes::MAYBE && i + 1 < argc && all_digits(argv[i + 1]))
            return Wrong{N_("the seed follows '=': --dots="), argv[i + 1]};
        // v is not null when a reason comes back: the options that can be given none return no
        // reason in that case.
        if (const char *why = row->set(o, v)) return Wrong{why, v};
        // Keeps a, the word as typed, so the message shows "--bevel=3" if that was written. Rows
        // that need nothing fill the place for ALONE, which is never asked about.
        if (!needs[row->needs]) needs[row->needs] = a;
        // Of the fine mode's options the reveal takes --cross-eyed alone.
        // A scene is the fine mode's too.
        bool fine_word = row->needs != ALONE || !std::strcmp(row->name, "--text") ||
                         !std::strcmp(row->name, "--model");
        // --text and --model stand in the table as needing nothing, because they bring the fine
        // mode with them, yet they must still be refused beside --reveal and the views; fine_word
        // counts them in. --cross-eyed is passed over, as the reveal takes it.
        if (fine_word && !fine_only && std::strcmp(row->name, "--cross-eyed")) fine_only = a;
        if (fine_word && !cross) cross = a;
        // Differs from fine_only by the options the views do take. After "--pair --depth 0.5
        // --guides", fine_only is --depth and no_view is --guides, and the second is the one to
        // complain about.
        if (fine_word && !no_view && !view_takes(row->name)) no_view = a;
    }
    // Before all the checks of combinations, so "--shaded --help" prints the help instead of an
    // error.
    if (o.action != Options::CONVERT) return o;

    if (o.two_views)
        return Wrong{N_("only one of --anaglyph, --pair, --wiggle and --swap may be given"), ""};
    // Views come ahead of the reveal because --reveal may accompany one, and the combination is a
    // view job. This branch returns in every case, so the checks further down never see a view.
    if (o.view) {
        if (o.fine)
            return Wrong{N_("--fine does not go with --anaglyph, --pair, --wiggle or --swap"), ""};
        if (o.shaded)
            return Wrong{N_("--shaded does not go with --anaglyph, --pair, --wiggle or --swap"),
                         ""};
        // --swap reveals its picture by itself and takes nothing of the fine mode but
        // --cross-eyed, so it is measured against fine_only; the other views are measured against
        // the wider no_view.
        if (o.view == VIEW_SWAP) {
            if (o.reveal) return Wrong{N_("--swap does not go with --reveal"), ""};
            if (fine_only) return Wrong{N_("this option does not go with --swap: "), fine_only};
        } else if (no_view) {
            return Wrong{N_("this option does not go with --anaglyph, --pair or --wiggle: "),
                         no_view};
        }
        // With no -o there is nothing to check; the null name is handed on to the job.
        if (o.output &&
            (o.view == VIEW_WIGGLE ? !ends_with(o.output, ".gif") : !fine_output_kind(o.output)))
            return Wrong{
                o.view == VIEW_WIGGLE
                    ? N_("with --wiggle OUTPUT must end in .gif: ")
                    : N_("with --anaglyph, --pair or --swap OUTPUT must end in .png or .bmp: "),
                o.output};
        if (o.reveal || o.view == VIEW_SWAP) {
            // no_view let --depth, --dots and --separation pass, but together with --reveal they
            // are refused here. For --swap the same words were already refused above.
            if (fine_only) return Wrong{N_("this option does not go with --reveal: "), fine_only};
            if (nnames < 1) return Wrong{N_("missing STEREOGRAM"), ""};
            if (nnames > 1) return Wrong{N_("too many arguments: "), names[1]};
            o.depth = names[0];
            return o;
        }
        if (o.job.separation && !o.job.dots) return Wrong{N_("--separation needs --dots"), ""};
        // Random dots take BACKGROUND's place, so the single name is DEPTH and background stays
        // null.
        if (o.job.dots) {
            if (nnames < 1) return Wrong{N_("missing DEPTH"), ""};
            if (nnames > 1) return Wrong{N_("too many arguments: "), names[1]};
            o.depth = names[0];
        } else {
            // Fewer than two means none or one. A single name is taken as BACKGROUND, so the
            // message asks for DEPTH.
            if (nnames < 2)
                return Wrong{nnames ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), ""};
            o.background = names[0], o.depth = names[1];
        }
        return o;
    }

    // Reached with --reveal and no view; the result is then the depth map itself, which is why
    // .png is the one ending accepted.
    if (o.reveal) {
        // Needs a test of its own: --fine is a row that needs nothing, so it never shows up in
        // fine_only.
        if (o.fine) return Wrong{N_("--reveal does not go with --fine"), ""};
        // Catches a scene as well, since --text and --model were counted among these words.
        if (fine_only) return Wrong{N_("this option does not go with --reveal: "), fine_only};
        if (nnames < 1) return Wrong{N_("missing STEREOGRAM"), ""};
        if (nnames > 1) return Wrong{N_("too many arguments: "), names[1]};
        if (o.output && !ends_with(o.output, ".png"))
            return Wrong{N_("with --reveal OUTPUT must end in .png: "), o.output};
        o.depth = names[0];
        return o;
    }
    // Every case with --reveal has returned by now, so a --shaded still set was given without it.
    if (o.shaded) return Wrong{N_("--shaded needs --reveal"), ""};
    if (cross && !fine_only) fine_only = cross;

    // A scene is drawn in the fine mode.
    if (o.job.scene()) o.fine = true;
    // From here on there is just the classic or the fine mode, with or without a scene. These
    // checks rest on the flags and not on the order of the words, so a scene's options may come
    // before the --text or --model they belong to.
    if (o.job.text && o.job.model)
        return Wrong{N_("--text and --model cannot be used together"), ""};
    // Ahead of the check for --fine, so that "--bevel 3" alone asks for --text. Being told to add
    // --fine would not help, as --bevel would still have no words to shape.
    if (needs[TEXT] && !o.job.text) return Wrong{N_("this option needs --text: "), needs[TEXT]};
    if (needs[MODEL] && !o.job.model) return Wrong{N_("this option needs --model: "), needs[MODEL]};
    if (needs[SCENE] && !o.job.scene())
        return Wrong{N_("this option needs --text or --model: "), needs[SCENE]};
    // Looking at the width is enough, because --size either stores both sides or ends the reading.
    if (o.job.size_of && o.job.width)
        return Wrong{N_("--size and --size-of cannot be used together"), ""};
    // Must follow the line that sets fine for a scene, or "--text HI --guides" would be refused
    // for want of --fine.
    if (needs[FINE] && !o.fine) return Wrong{N_("this option needs --fine: "), needs[FINE]};
    // A scene is the depth map; the one name left is BACKGROUND, and with
    // none it is drawn over random dots.
    if (o.job.scene() && !o.job.dots && nnames == 0) o.job.dots = true;
    // Must follow the choice of random dots for a scene without a BACKGROUND: "--text HI
    // --separation 90" is fine because dots has just been set, whereas with a BACKGROUND named it
    // is refused here.
    if (o.job.separation && !o.job.dots) return Wrong{N_("--separation needs --dots"), ""};
    if (o.job.sizes.any() && o.job.opt.cross_eyed)
        return Wrong{N_("--dpi, --eye-sep, --distance and --print-width are for viewing through "
                        "the picture; they do not go with --cross-eyed"),
                     ""};
    // Placed after the same choice for the same reason: a scene drawn over dots by default may
    // have fresh ones in each frame.
    if (o.job.fresh_dots && !o.job.dots) return Wrong{N_("--fresh-dots needs --dots"), ""};
    // output is tested first because it may be null. The name alone makes the job a film; the
    // options below merely require that there is one.
    bool film = o.output && motion_kind(o.output) != MOTION_NONE;
    // Each of these has an effect in a film alone. A zero frame_count or fps stands for "not
    // given", which the limits in the table keep apart from any value a user can give.
    if ((o.job.frames || o.job.frame_count || o.job.fps || o.job.fresh_dots ||
         o.job.moving()) &&
        !film)
        return Wrong{N_("a film needs -o OUTPUT ending in .gif, .webp, .webm, .mp4 or a numbered "
                        ".png (out%04d.png)"),
                     ""};
    if (o.job.scene() && o.job.frames)
        return Wrong{N_("--frames and a scene cannot be used together: the scene makes the "
                        "frames"),
                     ""};
    if (o.job.scene()) {
        // Without dots there is at least one name here, since none at all turned dots on above.
        // With dots no name may be left, so "--text HI --dots bg.png" is refused and the message
        // names bg.png.
        if (nnames > (o.job.dots ? 0 : 1))
            return Wrong{N_("too many arguments: "), names[o.job.dots ? 0 : 1]};
        o.background = o.job.dots ? nullptr : names[0];
    } else if (o.job.frames) { // the depth maps come from --frames
        // The number of names still due: BACKGROUND, unless dots replace it. It doubles as the
        // index of the first name too many.
        int want = o.job.dots ? 0 : 1;
        if (nnames < want) return Wrong{N_("missing BACKGROUND"), ""};
        if (nnames > want) return Wrong{N_("too many arguments: "), names[want]};
        o.background = want ? names[0] : nullptr;
    } else if (o.job.dots) { // and so --fine
        if (nnames < 1) return Wrong{N_("missing DEPTH"), ""};
        if (nnames > 1) return Wrong{N_("too many arguments: "), names[1]};
        o.depth = names[0];
    } else {
        // Serves the classic and the fine mode alike, both of which take BACKGROUND first and
        // DEPTH second.
        if (nnames < 2)
            return Wrong{nnames ? N_("missing DEPTH") : N_("missing BACKGROUND and DEPTH"), ""};
        o.background = names[0];
        o.depth = names[1];
    }
    // Asked in the fine mode alone, where the ending chooses the format. The classic mode writes
    // BMP whatever the name, so no ending is required there.
    if (o.fine && o.output && !fine_output_kind(o.output) && !film)
        return Wrong{N_("in the fine mode OUTPUT must end in .png or .bmp, or name a film: "),
                     o.output};
    return o;
}

// wrong: a command line that cannot be run: why, then the usage, on stderr.
int wrong(const Wrong &w) {
    // All of it goes to stderr, so a script that reads standard output gets nothing mixed in. The
    // reason is translated, while the user's own word and the usage are printed unchanged.
    std::fprintf(stderr, "tavrino-convert: %s%s\n%s", plat_message(w.why), w.what, usage);
    std::fputs(plat_message(N_("Try 'tavrino-convert --help' for more information.\n")), stderr);
    return EXIT_USAGE;
}

// fine_takes: a classic refusal for sizes (statuses 1 to 4) that the fine
// mode takes: a BACKGROUND 32 to 1024 wide, repeated downwards, and a
// stereogram up to 16384 wide.
bool fine_takes(const SynthResult &r) {
    // gor2 is BACKGROUND's width and gor is DEPTH's, as the limits they are held against show.
    const Found &n = r.found;
    switch (r.code) {
    case EXIT_TOO_WIDE:
    case EXIT_TOO_TALL:
    case EXIT_BG_WIDE:
    case EXIT_BG_NARROW:
        // A BACKGROUND of 300 and a DEPTH of 1000 pixels add up to 1300, too wide for the classic
        // 1024 but well within the fine mode, so the hint is given. A negative gor is no width:
        // the sum is then skipped and BACKGROUND's width decides alone.
        return n.gor2 >= FINE_TEXTURE_MIN && n.gor2 <= FINE_TEXTURE_MAX &&
               (n.gor < 0 || n.gor + n.gor2 <= FINE_SIZE_MAX);
    // Success ends here as well as failures that have nothing to do with size, so neither gets the
    // hint.
    default:
        return false;
    }
}

// convert_classic: the old program's synthesis on the in-memory screen, with
// the batch tool's messages; the exit status.
int convert_classic(const Options &o, char **argv) {
    // Comes before anything is read or drawn, with the default name filled in, since ./stereo.bmp
    // may itself be one of the inputs.
    if (int code = output_over_input(o.output ? o.output : "stereo.bmp", o.background, o.depth))
        return code;
    SynthJob classic;
    std::string out;
    // out is declared outside this block because the job keeps just a pointer to its characters,
    // which must last until synth has returned.
    if (o.output) {
        // A name longer than any the system takes cannot be created.
        out = o.output;
        if (out.size() >= size_t(STEREO_OUT_MAX)) out.clear();
        // Taken after the length check, since changing the string may make an earlier pointer
        // invalid.
        classic.output = out.c_str();
    }
    // The synthesis draws on this screen, so it has to be set up before synth runs.
    initgraph(false);
    classic.reader = classic_reader; // palette BMP files alone, or every kind
    classic.background = o.background, classic.depth = o.depth;
    SynthResult res = synth(classic);
    // Before any message is printed: when the full tool takes this process's place, the call does
    // not return and the user sees that tool's messages alone. When it does return, the failure is
    // reported below as usual.
    if (res.code != EXIT_WRITTEN) convert_refused(argv);
    // Messages go to stderr, in the user's language, with the names as given.
    if (res.code == EXIT_WRITTEN)
        for (const std::string &line : report_map_look(o.depth, res.why.colour, res.why.shaped))
            std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
    // Either the reason for a failure or, after success, a remark about a flat map. The second may
    // be empty, which means there is nothing to say.
    std::string said =
        res.code != EXIT_WRITTEN
            ? report_failure(res, o.background, o.depth, o.output ? o.output : "stereo.bmp")
            : report_flat(res, o.depth);
    // Added before the line break is, so that the hint continues the sentence with the reason.
    if (fine_takes(res)) said += plat_message(N_("; tavrino-convert --fine takes these sizes"));
    // Guards the call of back() below, which is undefined on an empty string, and keeps a bare
    // program name from being printed.
    if (!said.empty()) {
        if (said.back() != '\n') said += '\n';
        std::fprintf(stderr, "tavrino-convert: %s", said.c_str());
    }
    // Remarks about the map do not change the status: a stereogram that was written counts as
    // success.
    return res.code;
}

} // namespace

int main(int argc, char **argv) {
    phase("main");
    // Installed ahead of all the work, so that a signal at any later moment finds it in place.
    plat_end_on_signals(); // Ctrl-C leaves no temporary file behind
    plat_names_as_given(); // any name the system takes, in both modes
    std::variant<Options, Wrong> read = parse_options(argc, argv);
    if (const Wrong *w = std::get_if<Wrong>(&read)) return wrong(*w);
    // Refers into read, which lives until main returns, so the reference holds for every job
    // below.
    const Options &o = std::get<Options>(read);
    switch (o.action) {
    case Options::HELP:
        // Help that was asked for goes to standard output with status 0, while the usage after a
        // mistake goes to stderr. The general help precedes the special modes, whose texts build
        // on it.
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        std::fputs(fine_help, stdout);
        std::fputs(scene_help, stdout);
        std::fputs(reveal_help, stdout);
        std::fputs(views_help, stdout);
        return 0;
    case Options::VERSION:
        // The two strings are joined at compile time, so TAVRINO_VERSION has to be defined as a
        // string literal.
        std::puts("tavrino-convert " TAVRINO_VERSION);
        return 0;
    case Options::CONVERT:
        break;
    }
    // Asked before o.reveal for the same reason as in parse_options: "--reveal --pair" sets both,
    // and it is a view of a revealed picture, not a reveal.
    if (o.view) {
        ViewJob job;
        job.kind = o.view, job.output = o.output;
        (o.reveal || o.view == VIEW_SWAP ? job.stereogram : job.depth) = o.depth;
        // Null when random dots or a stereogram supply the picture. The one name in o.depth went
        // to stereogram or to depth just above, so the job has one of the two and not both.
        job.background = o.background;
        // Of the fine mode's options these are the ones a view uses; parse_options refused the
        // rest, so nothing the user asked for is dropped here.
        job.depth_factor = o.job.opt.depth, job.cross_eyed = o.job.opt.cross_eyed;
        job.dots = o.job.dots, job.seed = o.job.seed, job.separation = o.job.separation;
        return convert_views(job, argv);
    }
    if (o.reveal) {
        RevealJob job;
        // The name was stored as depth while parsing, being the only one given, and gets its
        // proper place here.
        job.stereogram = o.depth, job.output = o.output;
        job.cross_eyed = o.job.opt.cross_eyed, job.shaded = o.shaded;
        return convert_reveal(job, argv);
    }
    // A scene has had fine set during parsing, so whatever goes to the classic path has two
    // pictures named.
    if (!o.fine) return convert_classic(o, argv);
    // A copy, because o is constant and the names are still to be filled in. background is null
    // with random dots, and depth is null when a scene or --frames makes the maps.
    FineJob job = o.job;
    job.background = o.background;
    job.depth = o.depth;
    job.output = o.output;
    // argv goes along unchanged, so that a program which cannot do the job itself can start
    // another with the same command line.
    return convert_fine(job, argv);
}
