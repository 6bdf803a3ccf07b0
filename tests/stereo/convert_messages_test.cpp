// What tavrino-convert says: its failures and refusals, in English and in
// Russian as the locale says; its usage, help and version; the flat-map
// warnings.
#include "convert_run.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Each failure says what went wrong with which file and by how much, on
// stderr, in English or in Russian as the locale says; nothing on stdout.
TEST_F(Convert, FailuresSayWhatAndByHowMuch) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("narrow.bmp", random_pic(127, 10, 1));
    save("wide.bmp", random_pic(300, 10, 1));
    save("wider.bmp", random_pic(1100, 10, 1));
    save("thin.bmp", random_pic(31, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    save("tall.bmp", random_pic(40, 11, 2));
    save("long.bmp", random_pic(895, 10, 2));
    save("глубина.bmp", random_pic(40, 25, 2));
    expect_messages({
        {"bg.bmp", "long.bmp", 1,
         "bg.bmp (130 pixels wide) and long.bmp (895 pixels wide) add up to 1025 pixels, 1 more "
         "than the 1024 a stereogram may be wide; tavrino-convert --fine takes these sizes",
         "ширины bg.bmp (130) и long.bmp (895) в сумме дают 1025 — на 1 больше 1024, наибольшей "
         "ширины стереограммы; tavrino-convert --fine принимает такие размеры"},
        {"bg.bmp", "tall.bmp", 2,
         "tall.bmp (40 x 11) is taller than the BACKGROUND bg.bmp (130 x 10); tavrino-convert --fine takes these sizes",
         "карта глубины tall.bmp (40 x 11) выше, чем BACKGROUND bg.bmp (130 x 10); tavrino-convert --fine принимает такие размеры"},
        {"bg.bmp", "глубина.bmp", 2,
         "глубина.bmp (40 x 25) is taller than the BACKGROUND bg.bmp (130 x 10); tavrino-convert --fine takes these sizes",
         "карта глубины глубина.bmp (40 x 25) выше, чем BACKGROUND bg.bmp (130 x 10); tavrino-convert --fine принимает такие размеры"},
        {"wide.bmp", "d.bmp", 3,
         "wide.bmp is 300 pixels wide; a BACKGROUND must be 128 to 256 pixels wide; tavrino-convert --fine takes these sizes",
         "ширина wide.bmp — 300; ширина BACKGROUND должна быть от 128 до 256 точек; tavrino-convert --fine принимает такие размеры"},
        // Sizes that the fine mode would refuse too: no word of it.
        {"wider.bmp", "d.bmp", 1,
         "wider.bmp (1100 pixels wide) and d.bmp (40 pixels wide) add up to 1140 pixels, 116 "
         "more than the 1024 a stereogram may be wide",
         "ширины wider.bmp (1100) и d.bmp (40) в сумме дают 1140 — на 116 больше 1024, "
         "наибольшей ширины стереограммы"},
        {"thin.bmp", "d.bmp", 4,
         "thin.bmp is 31 pixels wide; a BACKGROUND must be 128 to 256 pixels wide",
         "ширина thin.bmp — 31; ширина BACKGROUND должна быть от 128 до 256 точек"},
        {"narrow.bmp", "d.bmp", 4,
         "narrow.bmp is 127 pixels wide; a BACKGROUND must be 128 to 256 pixels wide; tavrino-convert --fine takes these sizes",
         "ширина narrow.bmp — 127; ширина BACKGROUND должна быть от 128 до 256 точек; tavrino-convert --fine принимает такие размеры"},
        {"none.bmp", "d.bmp", 5,
         "none.bmp (the BACKGROUND): there is no such file, or it is not an ordinary file that "
         "can be read",
         "none.bmp (BACKGROUND): такого файла нет, или это не обычный файл, доступный для "
         "чтения"},
        {"bg.bmp", "none.bmp", 6,
         "none.bmp (the depth map): there is no such file, or it is not an ordinary file that can "
         "be read",
         "none.bmp (карта глубины): такого файла нет, или это не обычный файл, доступный для "
         "чтения"},
    });
}

// Which language a locale gives. glibc ignores LANGUAGE under the C locale,
// and a locale that is not installed leaves the program in C: English.
TEST_F(Convert, LanguageFollowsTheLocale) {
    save("bg.bmp", random_pic(130, 10, 1));
    const std::string en = "tavrino-convert: x.bmp (the depth map): there is no such file",
                      ru = "tavrino-convert: x.bmp (карта глубины): такого файла нет";
    struct {
        std::vector<std::string> env;
        bool russian;
    } cases[] = {
        {{"LC_ALL=C.UTF-8", "LANGUAGE=ru"}, true},
        {{"LANG=C.UTF-8", "LANGUAGE=ru:en"}, true},
        {{"LC_ALL=C.UTF-8", "LANGUAGE=ru_RU"}, true},
        {{"LC_ALL=C.UTF-8", "LANGUAGE=de:ru"}, true}, // no German: the next one
        {{"LC_ALL=C", "LANGUAGE=ru"}, false},
        {{"LC_ALL=C.UTF-8", "LANGUAGE=de"}, false},
        {{"LC_ALL=C.UTF-8"}, false},
        {{}, false},
        {{"LANG=xx_XX.UTF-8"}, false}, // no such locale
    };
    for (auto &c : cases) {
        std::string line;
        for (auto &v : c.env) line += v + " ";
        Ran r = run({"bg.bmp", "x.bmp"}, 0, 0, 0, c.env);
        EXPECT_EQ(r.status, 6) << line;
        EXPECT_EQ(r.err.rfind(c.russian ? ru : en, 0), 0u) << line << r.err;
    }
    // With ru_RU.UTF-8 installed, the locale alone says Russian.
    if (std::system("locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\\?8'") == 0) {
        Ran r = run({"bg.bmp", "x.bmp"}, 0, 0, 0, {"LANG=ru_RU.UTF-8"});
        EXPECT_EQ(r.err.rfind(ru, 0), 0u) << r.err;
    }
}

// Files refused by the reader: the file named with its part, and the reason
// in plain words, in either language, with the command that makes a file of
// the right kind where the file is of the wrong one; a FIFO is refused at
// once, never waited on.
TEST_F(Convert, RefusalsSayWhy) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    Bytes rgb = random_pic(40, 10, 2).bytes();
    rgb[28] = 24; // 24-bit colour, most of its rows missing
    save("rgb.bmp", rgb);
    // As wide as a BACKGROUND may be, so that the size rules do not refuse it first.
    Bytes rgb_bg = random_pic(140, 10, 2).bytes();
    rgb_bg[28] = 24;
    save("rgb-bg.bmp", rgb_bg);
    Bytes rle4 = random_pic(140, 10, 2).bytes();
    rle4[30] = 2; // RLE4 in an 8-bit file
    save("rle4.bmp", rle4);
    ASSERT_EQ(mkfifo("pipe.bmp", 0644), 0);
    expect_messages({
        {"bg.bmp", "rgb.bmp", 6,
         "rgb.bmp (the depth map): a damaged BMP file (its header or data is broken or cut short)",
         "rgb.bmp (карта глубины): повреждённый BMP-файл (его заголовок или данные испорчены или "
         "обрываются)"},
        {"rgb-bg.bmp", "d.bmp", 5,
         "rgb-bg.bmp (the BACKGROUND): a damaged BMP file (its header or data is broken or cut "
         "short)",
         "rgb-bg.bmp (BACKGROUND): повреждённый BMP-файл (его заголовок или данные испорчены или "
         "обрываются)"},
        {"rle4.bmp", "d.bmp", 5,
         "rle4.bmp (the BACKGROUND): this BMP compression is not supported" + MAKE_TEXTURE_EN,
         "rle4.bmp (BACKGROUND): такое сжатие BMP не поддерживается" + MAKE_TEXTURE_RU},
        {"pipe.bmp", "d.bmp", 5,
         "pipe.bmp (the BACKGROUND): there is no such file, or it is not an ordinary file that "
         "can be read",
         "pipe.bmp (BACKGROUND): такого файла нет, или это не обычный файл, доступный для "
         "чтения"},
        {"bg.bmp", "pipe.bmp", 6,
         "pipe.bmp (the depth map): there is no such file, or it is not an ordinary file that can "
         "be read",
         "pipe.bmp (карта глубины): такого файла нет, или это не обычный файл, доступный для "
         "чтения"},
    });
}

const std::string usage =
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

// A command line that cannot be run: status 2, the reason and the usage on
// stderr, nothing on stdout and no file written.
TEST_F(Convert, WrongCommandLinesPrintTheUsage) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{}, "missing BACKGROUND and DEPTH"},
        {{"bg.bmp"}, "missing DEPTH"},
        {{"-o", "x.bmp", "bg.bmp"}, "missing DEPTH"},
        {{"bg.bmp", "d.bmp", "d.bmp"}, "too many arguments: d.bmp"},
        {{"-x", "bg.bmp", "d.bmp"}, "unknown option: -x"},
        {{"bg.bmp", "d.bmp", "--output=x.bmp"}, "unknown option: --output=x.bmp"},
        {{"--help=1"}, "unknown option: --help=1"},
        {{"-hx"}, "unknown option: -hx"},
        {{"bg.bmp", "d.bmp", "-o"}, "option requires an argument: -o"},
    };
    for (auto &c : cases) {
        std::string line;
        for (auto &a : c.args) line += " " + a;
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(r.err, "tavrino-convert: " + c.why + "\n" + usage +
                             "Try 'tavrino-convert --help' for more information.\n")
            << line;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp"}));
}

TEST_F(Convert, HelpAndVersion) {
    Ran r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
    for (const char *line :
         {"  -o OUTPUT   write OUTPUT instead of ./stereo.bmp\n",
          "Sizes: BACKGROUND is 128 to 256 pixels wide", "Exit status:\n",
          "  0  the stereogram was written\n",
          "  1  the widths of BACKGROUND and DEPTH add up to more than 1024\n",
          "  2  DEPTH is taller than BACKGROUND; also a wrong option",
          "  3  BACKGROUND is wider than 256 pixels\n",
          "  4  BACKGROUND is narrower than 128 pixels\n",
          "  5  BACKGROUND cannot be used as a picture", "  6  DEPTH cannot be used as a picture",
          "Pictures: PNG", "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // Help wins wherever it stands, and the files are not touched.
    EXPECT_EQ(run({"bg.bmp", "--help", "d.bmp"}).out, r.out);
    EXPECT_EQ(run({"-h"}).out, r.out);
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tavrino-convert 2.5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(listing(".").empty());
}

// A depth map in which no index reaches 6 gives a flat picture: the file is
// still written, status 0, and a warning on stderr gives the largest index
// and a command that saves a map with a full grey ramp.
TEST_F(Convert, FlatMapWarns) {
    save("bg.bmp", random_pic(130, 40, 1));
    const std::string cmd = "  convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 "
                            "gradient:black-white -write mpr:ramp +delete \\) -remap mpr:ramp "
                            "-define bmp:format=bmp3 -compress none BMP3:depth.bmp\n";
    auto en = [&](int max) {
        return "tavrino-convert: warning: no depth of the depth map d.bmp reaches 6 (its largest "
               "colour index is " +
               std::to_string(max) +
               "),\nso the stereogram is flat. A point's depth is its colour index, not its "
               "colour:\n1- and 4-bit maps, or palettes with white at a low index, show no "
               "shape.\nSave the map with a full 256-entry grey ramp, for example with "
               "ImageMagick:\n" +
               cmd;
    };
    auto ru = [&](int max) {
        return "tavrino-convert: предупреждение: ни одна глубина карты d.bmp не достигает 6 "
               "(наибольший номер\nцвета в ней — " +
               std::to_string(max) +
               "), поэтому стереограмма плоская. Глубина точки — номер ее\nцвета, а не сам "
               "цвет: 1- и 4-битные карты или палитры, где белый цвет стоит\nпод малым "
               "номером, не дают объема. Сохраните карту с полной шкалой из 256\nоттенков "
               "серого, например, с помощью ImageMagick:\n" +
               cmd;
    };
    // A white disc at index 1 of a palette whose entry 1 is white: the look
    // of a shape, and no depth; then the same with one index of 5, of 6.
    for (int top : {0, 1, 5, 6, 255}) {
        SCOPED_TRACE(top);
        Pic d;
        d.w = 60, d.h = 40;
        d.px = [top](int x, int y) {
            return (x - 30) * (x - 30) + (y - 20) * (y - 20) < 200 ? (top > 1 && x == 30 ? top : 1)
                                                                   : 0;
        };
        if (top == 0) d.px = [](int, int) { return 0; };
        d.pal = [](int i, int) { return i == 1 ? 255 : 0; };
        save("d.bmp", d);
        std::filesystem::remove("stereo.bmp");
        Ran r = run({"bg.bmp", "d.bmp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, top < 6 ? en(top) : "");
        EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
        EXPECT_EQ(run({"bg.bmp", "d.bmp"}, 0, 0, 0, RUSSIAN).err, top < 6 ? ru(top) : "");
    }
}

// A grey map that is all but black warns of its grey values, not of colour
// indices and grey ramps, which it has none of.
TEST_F(Convert, FlatGreyMapWarnsOfItsGreys) {
    save("bg.bmp", random_pic(130, 40, 1));
    // A PGM of a disc of grey 5 over black: no depth reaches 6.
    std::string pgm = "P5 60 40 255\n";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            pgm += char((x - 30) * (x - 30) + (y - 20) * (y - 20) < 200 ? 5 : 0);
    save("d.pgm", Bytes(pgm.begin(), pgm.end()));
    Ran r = run({"bg.bmp", "d.pgm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tavrino-convert: warning: no depth of the depth map d.pgm reaches 6 (its "
                     "largest grey value, in 8 bits, is 5),\nso the stereogram is flat. A point's "
                     "depth is its grey value, white near and black far:\na map that is black or "
                     "nearly black shows no shape.\n");
    EXPECT_EQ(run({"bg.bmp", "d.pgm"}, 0, 0, 0, RUSSIAN).err,
              "tavrino-convert: предупреждение: ни одна глубина карты d.pgm не достигает 6 "
              "(наибольшее значение\nсерого в ней, в 8 битах, — 5), поэтому стереограмма плоская. "
              "Глубина точки — ее\nзначение серого, белый ближе, черный дальше: черная или почти "
              "черная карта\nне дает объема.\n");
    EXPECT_TRUE(exists("stereo.bmp"));
}

} // namespace
