// tavrino-convert as a user runs it: its file against the plain computation,
// its messages and exit codes, and a write that fails half way.
#include "pictures.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct Ran {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string out, err;
    long peak_kib = 0; // the most memory it held at once
};

// drain: everything left to read from fd, which is then closed.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// ENGLISH: the locale of every run that does not ask for another.
const std::vector<std::string> ENGLISH = {"LC_ALL=C"};
// RUSSIAN: Russian messages on a system whose only UTF-8 locale is C.UTF-8,
// as a fresh Debian has: LANGUAGE names the language.
const std::vector<std::string> RUSSIAN = {"LC_ALL=C.UTF-8", "LANGUAGE=ru"};

// reachable_convert: a copy of tavrino-convert in a folder of its own under
// /tmp that every user may enter, so that a run as another user works wherever
// the build tree lies (a clone under /root, mode 700, shuts nobody out). Made
// once; the copy goes when the tests end.
const std::string &reachable_convert() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/tavrino-bin-XXXXXX";
        if (!mkdtemp(tmpl) || chmod(tmpl, 0755) != 0) return std::string();
        std::string dir = tmpl, to = dir + "/tavrino-convert", full = dir + "/tavrino-convert-full";
        std::error_code ec, ec_full;
        std::filesystem::copy_file(TAVRINO_CONVERT, to, ec);
        std::filesystem::copy_file(TAVRINO_CONVERT_FULL, full, ec_full);
        if (ec || ec_full || chmod(to.c_str(), 0755) != 0 || chmod(full.c_str(), 0755) != 0)
            return std::string();
        static const std::string gone = dir;
        std::atexit([] { std::filesystem::remove_all(gone); });
        return to;
    }();
    return path;
}

// convert_path: the program run: tavrino-convert, with tavrino-convert-full
// beside it, or a copy of it alone.
std::string convert_path = TAVRINO_CONVERT;

// run: tavrino-convert with args in the current folder; a file size limit in
// bytes when fsize is not 0, with SIGXFSZ ignored so writes fail instead; as
// user uid (group gid) when uid is not 0; with the locale variables cleared
// and then set from env. A run that hangs is killed at 30 s.
Ran run(std::vector<std::string> args, rlim_t fsize = 0, uid_t uid = 0, gid_t gid = 0,
        const std::vector<std::string> &env = ENGLISH) {
    const std::string exe = uid ? reachable_convert() : convert_path;
    if (exe.empty()) return {};
    int p[2], e[2];
    if (pipe(p) != 0 || pipe(e) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        dup2(e[1], 2);
        close(p[0]), close(p[1]), close(e[0]), close(e[1]);
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(v);
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        alarm(30);
        if (uid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        if (fsize) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{fsize, fsize};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(p[1]), close(e[1]);
    Ran r;
    r.out = drain(p[0]); // both are short, so stderr waits for stdout
    r.err = drain(e[0]);
    int st = 0;
    rusage use{};
    wait4(pid, &st, 0, &use);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.peak_kib = use.ru_maxrss;
    return r;
}

using Convert = InFolder;

// refusing: the environment of a run on a system that refuses what (see
// refuse.cpp): "tmpfile" or "link"; none for "".
std::vector<std::string> refusing(const std::string &what) {
    if (what.empty()) return ENGLISH;
    return {"LC_ALL=C", "TAVRINO_REFUSE=" + what, std::string("LD_PRELOAD=") + TAVRINO_REFUSE_SHIM,
            // The sanitizers' runtime would rather come first.
            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

// Message: a failing run of tavrino-convert and the line it must print on
// stderr, in English and in Russian.
struct Message {
    const char *bg, *d;
    int status;
    std::string en, ru;
};

// expect_messages: each case, in both languages, exits with its status and
// prints only its line, on stderr; no stereo.bmp is made.
void expect_messages(const std::vector<Message> &cases) {
    for (auto &c : cases)
        for (bool ru : {false, true}) {
            SCOPED_TRACE(std::string(c.bg) + " " + c.d + (ru ? " ru" : " en"));
            Ran r = run({c.bg, c.d}, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tavrino-convert: " + (ru ? c.ru : c.en) + "\n");
        }
    EXPECT_FALSE(exists("stereo.bmp"));
}

// listing: the names of a folder's entries, sorted, with the folder's own
// entries marked by a trailing slash.
std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(v.begin(), v.end());
    return v;
}

struct Inputs {
    int bgw, bgh, dw, dh, extra;
};

class Identical : public InFolder, public ::testing::WithParamInterface<Inputs> {};

TEST_P(Identical, FileEqualsThePlainComputation) {
    Inputs c = GetParam();
    Pic bg = random_pic(c.bgw, c.bgh, unsigned(c.bgw * 3 + c.dw));
    bg.extra = c.extra;
    save("bg.bmp", bg);
    save("d.bmp", random_pic(c.dw, c.dh, unsigned(c.dh * 5 + c.dw)));
    Ran r = run({"bg.bmp", "d.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
}

INSTANTIATE_TEST_SUITE_P(Table, Identical,
                         ::testing::Values(Inputs{256, 768, 768, 768, 0}, // the largest output
                                           Inputs{128, 300, 896, 300, 0},
                                           Inputs{131, 90, 77, 60, 5}, Inputs{201, 50, 1, 50, 0},
                                           Inputs{201, 50, 0, 50, 0},      // the BACKGROUND alone
                                           Inputs{255, 900, 333, 900, 2}), // taller than the screen
                         [](const auto &i) {
                             const Inputs &c = i.param;
                             return "bg" + std::to_string(c.bgw) + "x" + std::to_string(c.bgh) +
                                    "_depth" + std::to_string(c.dw) + "x" + std::to_string(c.dh) +
                                    "_extra" + std::to_string(c.extra);
                         });

// A picture costs what its headers say it needs, never the rest of its file:
// a picture padded to a 6 GB sparse file costs what it costs unpadded, and a
// tiny RLE file announcing 32767 x 32767 is refused for its width before a
// row of it is decoded.
TEST_F(Convert, PicturesCostWhatTheirHeadersName) {
    save("bg.bmp", random_pic(200, 300, 1));
    save("d.bmp", random_pic(600, 300, 2));
    Ran plain = run({"bg.bmp", "d.bmp"});
    ASSERT_EQ(plain.status, 0);
    Bytes want = load("stereo.bmp");
    for (const char *n : {"bg.bmp", "d.bmp"}) {
        std::filesystem::copy_file(n, std::string("long-") + n);
        std::filesystem::resize_file(std::string("long-") + n, 6000000000);
    }
    for (auto args : {std::vector<std::string>{"long-bg.bmp", "d.bmp"},
                      std::vector<std::string>{"bg.bmp", "long-d.bmp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::filesystem::remove("stereo.bmp");
        Ran r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_LT(r.peak_kib, plain.peak_kib + 4096);
        EXPECT_EQ(load("stereo.bmp"), want);
    }

    {
        // Every row a run of 32895 pixels, so that decoding it would touch
        // all of the 1 GiB it announces. (Freed before the runs: a child's
        // peak counts what it held before it became tavrino-convert.)
        Bytes rle;
        for (int y = 0; y < 32767; ++y) {
            for (int i = 0; i < 129; ++i) rle.insert(rle.end(), {255, 7});
            rle.insert(rle.end(), {0, 0});
        }
        rle.insert(rle.end(), {0, 1});
        Pic huge;
        huge.w = 1, huge.h = 1;
        Bytes h = huge.bytes();
        h.resize(1078);
        auto put32 = [&](size_t o, uint32_t v) {
            for (int i = 0; i < 4; ++i) h[o + i] = uint8_t(v >> (8 * i));
        };
        put32(18, 32767), put32(22, 32767), put32(30, 1), put32(34, uint32_t(rle.size()));
        h.insert(h.end(), rle.begin(), rle.end());
        put32(2, uint32_t(h.size()));
        save("huge.bmp", h);
    }
    save("small.bmp", random_pic(128, 64, 3));
    // Measured again here: a child's peak counts what this process holds
    // when it forks, and a sanitizer keeps freed memory a while.
    Ran again = run({"bg.bmp", "d.bmp"});
    ASSERT_EQ(again.status, 0);
    for (auto args : {std::vector<std::string>{"huge.bmp", "small.bmp"},
                      std::vector<std::string>{"small.bmp", "huge.bmp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Ran r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_LT(r.peak_kib, again.peak_kib + 4096);
    }
}

TEST_F(Convert, NamesAreUtf8) {
    save("фон.bmp", random_pic(140, 10, 1));
    save("глубина.bmp", random_pic(60, 10, 2));
    EXPECT_EQ(run({"фон.bmp", "глубина.bmp"}).status, 0);
    EXPECT_EQ(load("stereo.bmp"), reference(load("фон.bmp"), load("глубина.bmp")).file);
}

// Each failure says what went wrong with which file and by how much, on
// stderr, in English or in Russian as the locale says; nothing on stdout.
TEST_F(Convert, FailuresSayWhatAndByHowMuch) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("narrow.bmp", random_pic(127, 10, 1));
    save("wide.bmp", random_pic(300, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    save("tall.bmp", random_pic(40, 11, 2));
    save("long.bmp", random_pic(895, 10, 2));
    save("глубина.bmp", random_pic(40, 25, 2));
    expect_messages({
        {"bg.bmp", "long.bmp", 1,
         "bg.bmp (130 pixels wide) and long.bmp (895 pixels wide) add up to 1025 pixels, 1 more "
         "than the 1024 a stereogram may be wide",
         "ширины bg.bmp (130) и long.bmp (895) в сумме дают 1025 — на 1 больше 1024, наибольшей "
         "ширины стереограммы"},
        {"bg.bmp", "tall.bmp", 2,
         "tall.bmp (40 x 11) is taller than the BACKGROUND bg.bmp (130 x 10)",
         "карта глубины tall.bmp (40 x 11) выше, чем BACKGROUND bg.bmp (130 x 10)"},
        {"bg.bmp", "глубина.bmp", 2,
         "глубина.bmp (40 x 25) is taller than the BACKGROUND bg.bmp (130 x 10)",
         "карта глубины глубина.bmp (40 x 25) выше, чем BACKGROUND bg.bmp (130 x 10)"},
        {"wide.bmp", "d.bmp", 3,
         "wide.bmp is 300 pixels wide; a BACKGROUND must be 128 to 256 pixels wide",
         "ширина wide.bmp — 300; ширина BACKGROUND должна быть от 128 до 256 точек"},
        {"narrow.bmp", "d.bmp", 4,
         "narrow.bmp is 127 pixels wide; a BACKGROUND must be 128 to 256 pixels wide",
         "ширина narrow.bmp — 127; ширина BACKGROUND должна быть от 128 до 256 точек"},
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

// The commands a refusal gives for a file of the wrong kind, in English and
// in Russian: the BACKGROUND's makes a texture, the depth map's a grey map.
const std::string TEXTURE_CMD = "  convert in.png -crop 256x+0+0 +repage -alpha off -colors 256 "
                                "-type Palette -compress none BMP3:texture.bmp";
const std::string RAMP_CMD = "  convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 "
                             "gradient:black-white -write mpr:ramp +delete \\) -remap mpr:ramp "
                             "-define bmp:format=bmp3 -compress none BMP3:depth.bmp";
const std::string MAKE_TEXTURE_EN = "\nA texture of at most 256 colours and 256 pixels across "
                                    "can be made from any picture\nwith ImageMagick:\n" +
                                    TEXTURE_CMD,
                  MAKE_TEXTURE_RU = "\nУзор не больше чем из 256 цветов и не шире 256 точек можно "
                                    "сделать из любой\nкартинки с помощью ImageMagick:\n" +
                                    TEXTURE_CMD,
                  MAKE_DEPTH_EN = "\nA depth map with a full 256-entry grey ramp can be made from "
                                  "any picture with ImageMagick:\n" +
                                  RAMP_CMD,
                  MAKE_DEPTH_RU = "\nКарту глубины с полной шкалой из 256 оттенков серого можно "
                                  "сделать из любой\nкартинки с помощью ImageMagick:\n" +
                                  RAMP_CMD;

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
    Bytes rle4 = random_pic(140, 10, 2).bytes();
    rle4[30] = 2; // RLE4 in an 8-bit file
    save("rle4.bmp", rle4);
    ASSERT_EQ(mkfifo("pipe.bmp", 0644), 0);
    expect_messages({
        {"bg.bmp", "rgb.bmp", 6,
         "rgb.bmp (the depth map): a damaged BMP file (its header or data is broken or cut short)",
         "rgb.bmp (карта глубины): повреждённый BMP-файл (его заголовок или данные испорчены или "
         "обрываются)"},
        {"rgb.bmp", "d.bmp", 5,
         "rgb.bmp (the BACKGROUND): a damaged BMP file (its header or data is broken or cut short)",
         "rgb.bmp (BACKGROUND): повреждённый BMP-файл (его заголовок или данные испорчены или "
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

// The plain tool hands every picture but a palette BMP to the full one; where
// that is missing, the palette BMP reader's refusals stand, and the fine mode
// says what it lacks. Palette BMP files need no full tool.
TEST_F(Convert, PlainToolAloneRefusesOtherKinds) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    ASSERT_EQ(std::system("convert bg.bmp bg.png && convert d.bmp -type TrueColor BMP3:d24.bmp"),
              0);
    // Through the tool as built, beside the full one, both are read.
    Ran both = run({"bg.png", "d24.bmp"});
    EXPECT_EQ(both.status, 0) << both.err;
    std::filesystem::remove("stereo.bmp");
    std::filesystem::create_directory("alone");
    std::filesystem::copy_file(TAVRINO_CONVERT, "alone/tavrino-convert");
    struct Restore {
        ~Restore() { convert_path = TAVRINO_CONVERT; }
    } restore;
    convert_path = std::filesystem::absolute("alone/tavrino-convert");
    expect_messages({
        {"bg.png", "d.bmp", 5,
         "bg.png (the BACKGROUND): not a BMP file (it does not begin with \"BM\")" +
             MAKE_TEXTURE_EN,
         "bg.png (BACKGROUND): это не BMP-файл (он начинается не с \"BM\")" + MAKE_TEXTURE_RU},
        {"bg.bmp", "d24.bmp", 6,
         "d24.bmp (the depth map): 24-bit colour BMP files are not supported; save it with 256 "
         "colours (8 bits)" +
             MAKE_DEPTH_EN,
         "d24.bmp (карта глубины): 24-битные цветные BMP-файлы не поддерживаются; сохраните его с "
         "256 цветами (8 бит)" +
             MAKE_DEPTH_RU},
    });
    for (bool ru : {false, true}) {
        Ran fine = run({"--fine", "bg.bmp", "d.bmp"}, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
        EXPECT_EQ(fine.status, 127);
        EXPECT_EQ(fine.out, "");
        EXPECT_EQ(fine.err, ru ? "tavrino-convert: для точного режима нужна программа "
                                 "tavrino-convert-full, а она не установлена\n"
                               : "tavrino-convert: the fine mode needs tavrino-convert-full, "
                                 "which is not installed\n");
    }
    EXPECT_FALSE(exists("stereo.png"));
    Ran plain = run({"bg.bmp", "d.bmp"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(exists("stereo.bmp"));
}

// Pictures of the other kinds that cannot be used: what they are and why,
// with the sizes of one too large; a refused BACKGROUND exits 5, a refused
// depth map 6.
TEST_F(Convert, PictureRefusalsSayWhy) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    save("notes.txt", text("a list of pictures\n"));
    Bytes big = png, ihdr = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x4e, 0x20, 0, 0, 0, 10, 8, 0};
    big.insert(big.end(), ihdr.begin(), ihdr.end()); // 20000 x 10, grey
    save("big.png", big);
    Bytes cut = png;
    cut.resize(12, 0);
    save("cut.png", cut);
    save("cut.jpg", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0});
    ASSERT_EQ(std::system("convert -size 8x8 xc:red -colorspace CMYK cmyk.jpg"), 0);
    save("zero.pgm", text("P5 4 4 0\n"));
    save("short.pgm", text("P5 40 10 255\n" + std::string(100, 'x')));
    save("huge.pgm", text("P5 40 20000 255\n"));
    expect_messages({
        {"notes.txt", "d.bmp", 5,
         "notes.txt (the BACKGROUND): not a picture of a kind this tool reads (PNG, JPEG, PBM, "
         "PGM, PPM, PAM or BMP)" +
             MAKE_TEXTURE_EN,
         "notes.txt (BACKGROUND): это не изображение тех видов, что читает программа (PNG, JPEG, "
         "PBM, PGM, PPM, PAM или BMP)" +
             MAKE_TEXTURE_RU},
        {"bg.bmp", "notes.txt", 6,
         "notes.txt (the depth map): not a picture of a kind this tool reads (PNG, JPEG, PBM, "
         "PGM, PPM, PAM or BMP)" +
             MAKE_DEPTH_EN,
         "notes.txt (карта глубины): это не изображение тех видов, что читает программа (PNG, "
         "JPEG, PBM, PGM, PPM, PAM или BMP)" +
             MAKE_DEPTH_RU},
        {"big.png", "d.bmp", 5,
         "big.png (the BACKGROUND): the picture is 20000 x 10 pixels; pictures of at most 16384 x "
         "16384 pixels are read",
         "big.png (BACKGROUND): изображение размером 20000 x 10 точек; читаются изображения не "
         "больше 16384 x 16384 точек"},
        {"cut.png", "d.bmp", 5,
         "cut.png (the BACKGROUND): a damaged PNG file (its data is broken or cut short)",
         "cut.png (BACKGROUND): повреждённый PNG-файл (его данные испорчены или обрываются)"},
        {"bg.bmp", "cut.jpg", 6,
         "cut.jpg (the depth map): a damaged JPEG file (its data is broken or cut short)",
         "cut.jpg (карта глубины): повреждённый JPEG-файл (его данные испорчены или обрываются)"},
        {"cmyk.jpg", "d.bmp", 5,
         "cmyk.jpg (the BACKGROUND): CMYK JPEG files are not supported; save it as an RGB or grey "
         "JPEG or PNG file",
         "cmyk.jpg (BACKGROUND): JPEG-файлы CMYK не поддерживаются; сохраните его как цветной "
         "(RGB) или серый JPEG- или PNG-файл"},
        {"bg.bmp", "zero.pgm", 6,
         "zero.pgm (the depth map): only PBM, PGM, PPM and PAM files of 1 to 4 channels and a "
         "maxval of 1 to 65535 are supported",
         "zero.pgm (карта глубины): поддерживаются только файлы PBM, PGM, PPM и PAM с 1–4 "
         "каналами и наибольшим значением (maxval) от 1 до 65535"},
        {"bg.bmp", "short.pgm", 6,
         "short.pgm (the depth map): a damaged PBM, PGM, PPM or PAM file (its header or data is "
         "broken or cut short)",
         "short.pgm (карта глубины): повреждённый файл PBM, PGM, PPM или PAM (его заголовок или "
         "данные испорчены или обрываются)"},
        {"bg.bmp", "huge.pgm", 6,
         "huge.pgm (the depth map): the picture is 40 x 20000 pixels; pictures of at most 16384 x "
         "16384 pixels are read",
         "huge.pgm (карта глубины): изображение размером 40 x 20000 точек; читаются изображения "
         "не больше 16384 x 16384 точек"},
    });
}

// A picture too large is refused from its header: the 4 MB behind it are
// never read.
TEST_F(Convert, TooLargeIsRefusedUnread) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
    save("d.bmp", random_pic(40, 10, 2));
    const std::string junk(4 << 20, '\x7f');
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0,  0, 13, 'I', 'H',
                 'D',  'R', 0,   0,   0x4e, 0x20, 0,    0,    0, 10, 8, 2,  0,   0};
    png.insert(png.end(), junk.begin(), junk.end());
    save("big.png", png);
    save("big.pgm", text("P5 40 20000 255\n" + junk));
    Bytes bmp = text("BM");
    bmp.resize(54, 0);
    bmp[14] = 40, bmp[18] = 0x20, bmp[19] = 0x4e, bmp[22] = 10, bmp[26] = 1, bmp[28] = 24;
    bmp.insert(bmp.end(), junk.begin(), junk.end());
    save("big.bmp", bmp);
    for (const char *name : {"big.png", "big.pgm", "big.bmp"}) {
        std::string cmd =
            std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o "
                        "trace.txt -e trace=read ") +
            TAVRINO_CONVERT + " " + name + " d.bmp 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 5) << name;
        std::ifstream f("trace.txt");
        long bytes = 0;
        for (std::string line; std::getline(f, line);)
            if (size_t eq = line.rfind("= "); eq != std::string::npos)
                bytes += std::max(0L, std::atol(line.c_str() + eq + 2));
        EXPECT_LT(bytes, 1L << 20) << name;
    }
}

// A stereo.bmp its user may not write stays as it was (result 6) though the
// folder would let a rename replace it; one it may write is replaced and
// keeps its permission bits. Run as nobody when the tests run as root.
TEST_F(Convert, WriteProtectedOutputStays) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        uid = pw->pw_uid, gid = pw->pw_gid;
        ASSERT_EQ(chown(".", uid, gid), 0); // the folder is the user's
    }
    save("bg.bmp", random_pic(200, 20, 1));
    save("d.bmp", random_pic(300, 20, 2));
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    auto put_earlier = [&](mode_t mode, bool users) {
        std::filesystem::remove("stereo.bmp");
        save("stereo.bmp", earlier);
        ASSERT_EQ(chmod("stereo.bmp", mode), 0);
        if (uid && users) {
            ASSERT_EQ(chown("stereo.bmp", uid, gid), 0);
        }
    };
    struct stat st;
    // Not the user's and not writable by others; the user's but read-only.
    for (bool users : {false, true}) {
        if (!uid && !users) continue; // only root makes a file of another user
        put_earlier(0444, users);
        Ran r = run({"bg.bmp", "d.bmp"}, 0, uid, gid);
        EXPECT_EQ(r.status, 6) << users;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tavrino-convert: stereo.bmp: write-protected, so it was not replaced\n");
        EXPECT_EQ(load("stereo.bmp"), earlier);
        ASSERT_EQ(stat("stereo.bmp", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_EQ(st.st_uid, users ? (uid ? uid : geteuid()) : 0u);
        int files = 0;
        for (auto it = std::filesystem::directory_iterator(".");
             it != std::filesystem::directory_iterator(); ++it)
            ++files;
        EXPECT_EQ(files, 3) << "a temporary file was left";
    }
    for (mode_t mode : {0600, 0664, 0666}) {
        put_earlier(mode, true);
        EXPECT_EQ(run({"bg.bmp", "d.bmp"}, 0, uid, gid).status, 0) << mode;
        EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
        ASSERT_EQ(stat("stereo.bmp", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
}

const std::string usage =
    "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine [FINE OPTIONS] [-o OUTPUT] BACKGROUND DEPTH\n"
    "       tavrino-convert --fine --dots[=SEED] [FINE OPTIONS] [-o OUTPUT] DEPTH\n";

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
        {{"-h"}, "unknown option: -h"},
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
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tavrino-convert 2.5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(listing(".").empty());
}

// -o in each spelling, before or after the names, and names after "--" that
// look like options: the file lands there and nowhere else.
TEST_F(Convert, OutputElsewhere) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("-d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    Bytes want = reference(load("bg.bmp"), load("-d.bmp")).file;
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-o", "sub/a.bmp", "bg.bmp", "--", "-d.bmp"}, "sub/a.bmp"},
        {{"-osub/b.bmp", "bg.bmp", "--", "-d.bmp"}, "sub/b.bmp"},
        {{"bg.bmp", "-o", "c.bmp", "--", "-d.bmp"}, "c.bmp"},
        {{"-o", dir.string() + "/sub/ф.bmp", "--", "bg.bmp", "-d.bmp"}, "sub/ф.bmp"},
        {{"-o", "sub/a.bmp", "--", "bg.bmp", "-d.bmp"}, "sub/a.bmp"}, // over an earlier one
    };
    for (auto &c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.out;
        EXPECT_EQ(r.out + r.err, "") << c.out;
        EXPECT_EQ(load(c.out), want) << c.out;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"-d.bmp", "bg.bmp", "c.bmp", "sub/"}));
    EXPECT_EQ(listing("sub"), (std::vector<std::string>{"a.bmp", "b.bmp", "ф.bmp"}));
}

// An output that cannot be made: status 6, a message that names it and says
// why in the system's words, and no temporary file left in either folder. A
// name CP866 cannot spell (or none) has no system reason.
TEST_F(Convert, OutputThatCannotBeWritten) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    struct {
        std::string out, why;
    } cases[] = {
        {"none/x.bmp", ": No such file or directory"},
        {"sub", ": Is a directory"},
        {"sub/", ": Is a directory"},
        {"", ""},
        {"sub/中.bmp", ""},
    };
    for (auto &c : cases) {
        Ran r = run({"-o", c.out, "bg.bmp", "d.bmp"});
        EXPECT_EQ(r.status, 6) << c.out;
        EXPECT_EQ(r.out, "") << c.out;
        EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + c.out + c.why + "\n");
        r = run({"-o", c.out, "bg.bmp", "d.bmp"}, 0, 0, 0, RUSSIAN);
        std::string ru = "tavrino-convert: не могу записать стереограмму в " + c.out;
        if (c.why.empty())
            EXPECT_EQ(r.err, ru + "\n");
        else // the reason in the system's Russian, where it has one
            EXPECT_TRUE(r.err.rfind(ru + ": ", 0) == 0 && r.err.size() > ru.size() + 3) << r.err;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp", "sub/"}));
    EXPECT_TRUE(listing("sub").empty());
}

// A folder the user may not write: "Permission denied". Run as nobody when
// the tests run as root, for whom every folder is open.
TEST_F(Convert, ClosedFolderSaysPermissionDenied) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        uid = pw->pw_uid, gid = pw->pw_gid;
        ASSERT_EQ(chmod(".", 0755), 0); // nobody may enter and read, not write
    }
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("ro");
    ASSERT_EQ(chmod("ro", 0555), 0);
    for (std::string out : {"ro/x.bmp", "stereo.bmp"}) {
        if (!uid && out == "stereo.bmp") continue; // the folder is the user's own
        Ran r = run({"-o", out, "bg.bmp", "d.bmp"}, 0, uid, gid);
        EXPECT_EQ(r.status, 6) << out;
        EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + out +
                             ": Permission denied\n");
    }
    EXPECT_TRUE(listing("ro").empty());
    chmod("ro", 0755);
}

// A disk that is full: a tmpfs of one page, mounted in a namespace of the
// run's own, so that nothing outside it sees the mount.
TEST_F(Convert, FullDiskSaysNoSpaceLeft) {
    if (std::system("unshare -rm sh -c 'mkdir t && mount -t tmpfs -o size=4k tmpfs t' "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4)); // 8278 bytes of output, more than the page
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        std::string env;
        for (auto &v : refusing(named ? "tmpfile" : "")) env += "'" + v + "' ";
        std::string cmd = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs t && "
                          "printf BMold >t/out.bmp && env " +
                          env + TAVRINO_CONVERT +
                          " -o t/out.bmp bg.bmp d.bmp 2>err.txt; s=$?; "
                          "ls -A t >list.txt; cat t/out.bmp >out.txt; exit $s'";
        int st = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 6);
        std::string err;
        for (uint8_t c : load("err.txt")) err += char(c);
        EXPECT_EQ(err, "tavrino-convert: cannot write the stereogram to t/out.bmp: No space left "
                       "on device\n");
        EXPECT_EQ(load("list.txt"), (Bytes{'o', 'u', 't', '.', 'b', 'm', 'p', '\n'}));
        EXPECT_EQ(load("out.txt"), earlier);
    }
}

// The output is written in OUTPUT's folder into a file with no name, which
// is named and renamed there only when whole, so a killed run leaves nothing
// and the rename never crosses file systems. Where the system refuses a file
// with no name, or naming it, a named temporary file beside the output
// serves.
TEST_F(Convert, TemporaryFileBesideTheOutput) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    struct {
        std::string refused;
        std::vector<std::string> calls; // the calls that make, name and rename it
    } cases[] = {
        {"", {"openat tmpfile", "linkat", "rename"}},
        {"tmpfile", {"openat named", "rename"}},
        {"link", {"openat tmpfile", "openat named", "rename"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.refused);
        std::string cmd;
        for (auto &v : refusing(c.refused)) cmd += v + " ";
        // LeakSanitizer cannot run under ptrace: no leak check in this run.
        cmd = "env " + cmd +
              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0 "
              "strace -qq -o trace.txt -e trace=openat,open,linkat,rename,renameat,renameat2 " +
              TAVRINO_CONVERT + " -o sub/out.bmp bg.bmp d.bmp";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream f("trace.txt");
        std::vector<std::string> calls, lines;
        std::string tmp; // the temporary name, "sub/~stNNNNN.tmp" in quotes
        for (std::string line; std::getline(f, line);) {
            if (line.find("O_TMPFILE") != std::string::npos) {
                EXPECT_NE(line.find("\"sub/\""), std::string::npos) << line;
                calls.push_back("openat tmpfile");
            } else if (line.find("~st") != std::string::npos) {
                size_t at = line.find("\"sub/~st");
                ASSERT_NE(at, std::string::npos) << line;
                std::string name = line.substr(at, line.find('"', at + 1) - at + 1);
                if (tmp.empty()) tmp = name;
                EXPECT_EQ(name, tmp) << line;
                if (line.rfind("openat", 0) == 0) {
                    EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
                    calls.push_back("openat named");
                } else if (line.rfind("linkat", 0) == 0) {
                    calls.push_back("linkat");
                } else {
                    EXPECT_EQ(line.rfind("rename", 0), 0u) << line;
                    EXPECT_NE(line.find("\"sub/out.bmp\""), std::string::npos) << line;
                    calls.push_back("rename");
                }
            } else {
                continue;
            }
            lines.push_back(line);
        }
        EXPECT_EQ(calls, c.calls) << ::testing::PrintToString(lines);
        EXPECT_EQ(listing("sub"), (std::vector<std::string>{"out.bmp"}));
        EXPECT_EQ(load("sub/out.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
        std::filesystem::remove("sub/out.bmp");
    }
}

// spawn: starts argv in the current folder with the locale variables
// cleared and env set, its output thrown away; the child's pid.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(v);
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        std::vector<char *> a;
        for (auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    return pid;
}

// temporaries: the names of the folder's ~st*.tmp files.
std::vector<std::string> temporaries() {
    std::vector<std::string> v;
    for (const std::string &n : listing("."))
        if (n.rfind("~st", 0) == 0) v.push_back(n);
    return v;
}

// Real signals at random moments of a large job: no temporary file stays,
// stereo.bmp is either the earlier file or the whole new one, and SIGINT and
// SIGTERM end the batch tool with status 130 and 143. A SIGKILL between the
// two calls that name the file and rename it can leave it, and the next write
// in the folder removes it. Where the system refuses files with no name, the
// named temporary file goes too on SIGINT and SIGTERM. The window program, on
// the replay back end, killed in its conversion, leaves nothing either.
TEST_F(Convert, KilledRunsLeaveNoTemporaryFile) {
    save("bg.bmp", random_pic(256, 4000, 7));
    save("d.bmp", random_pic(768, 4000, 8));
    for (const char *f : {"start.pal", "start.bgf", "start.hlp"})
        std::filesystem::copy_file(std::string(TAVRINO_DATA) + "/" + f, f);
    std::ofstream("script.txt") << "pass 1\ntype 2\npass 2\ntype bg.bmp\nkey 0x0F09\n"
                                   "type d.bmp\npass 20\nkey 0x1C0D\npass 40\nkey 0x1C0D\npass 2\n";
    // A PNG BACKGROUND: the plain tool hands the job to the full one.
    ASSERT_EQ(std::system("convert bg.bmp bg.png"), 0);
    const std::vector<std::string> convert = {TAVRINO_CONVERT, "bg.bmp", "d.bmp"},
                                   handed = {TAVRINO_CONVERT, "bg.png", "d.bmp"},
                                   replay = {TAVRINO_REPLAY, "script.txt"};
    const Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    struct {
        std::vector<std::string> argv;
        std::string refused;
        int sig;
    } cases[] = {
        {convert, "", SIGKILL},       {convert, "", SIGINT},         {convert, "", SIGTERM},
        {convert, "tmpfile", SIGINT}, {convert, "tmpfile", SIGTERM}, {convert, "link", SIGTERM},
        {handed, "", SIGINT},         {handed, "", SIGTERM},         {replay, "", SIGKILL},
    };
    std::mt19937 random(15);
    for (auto &c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.refused + " " + strsignal(c.sig));
        // One whole run gives the file to expect and the time a run takes,
        // over which the signals are spread.
        std::filesystem::remove("stereo.bmp");
        auto t0 = std::chrono::steady_clock::now();
        int st = 0;
        waitpid(spawn(c.argv, refusing(c.refused)), &st, 0);
        auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        const Bytes want = load("stereo.bmp");
        ASSERT_EQ(want.size(), 1078u + 1024u * 4000u);
        long span = long(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        int ended_by_it = 0, named_when_killed = 0;
        for (int round = 0; round < 25; ++round) {
            save("stereo.bmp", earlier);
            pid_t pid = spawn(c.argv, refusing(c.refused));
            usleep(useconds_t(std::uniform_int_distribution<long>(0, span * 6 / 5)(random)));
            kill(pid, c.sig);
            waitpid(pid, &st, 0);
            if (WIFEXITED(st) && WEXITSTATUS(st) != 0) {
                EXPECT_NE(c.sig, SIGKILL);
                EXPECT_EQ(WEXITSTATUS(st), 128 + c.sig) << round;
            } else if (WIFSIGNALED(st)) { // before the handler was set, or SIGKILL
                EXPECT_EQ(WTERMSIG(st), c.sig) << round;
            }
            ended_by_it += !(WIFEXITED(st) && WEXITSTATUS(st) == 0);
            if (c.sig == SIGKILL && !temporaries().empty()) {
                // Killed in the two calls between naming its file and the
                // rename: the next write in the folder takes the file away.
                ++named_when_killed;
                Bytes now = load("stereo.bmp");
                waitpid(spawn(c.argv, refusing(c.refused)), &st, 0);
                ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
                save("stereo.bmp", now);
            }
            ASSERT_EQ(temporaries(), std::vector<std::string>()) << round;
            Bytes now = load("stereo.bmp");
            ASSERT_TRUE(now == earlier || now == want) << round << " " << now.size();
        }
        EXPECT_GT(ended_by_it, 0) << "no signal came before the end of a run";
        // Two calls are a small part of a run: a file left often means a wide window.
        EXPECT_LE(named_when_killed, 5);
    }
}

// A disk that fills up half way: result 6, the earlier file as it was, no
// temporary file left behind, whether the file had a name meanwhile or not.
// A temporary file a killed writer left goes at the next conversion in its
// folder; one a live writer holds, and files of other names, stay.
TEST_F(Convert, StaleTemporaryFilesGoAtTheNextWrite) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    const Bytes some = {'B', 'M', 'x'};
    for (const char *n :
         {"~st12345.tmp", "~st54321.tmp", "~st1234.tmp", "~stabcde.tmp", "keep.tmp"})
        save(n, some);
    int held = open("~st54321.tmp", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0); // as a writer still at work holds it
    EXPECT_EQ(run({"bg.bmp", "d.bmp"}).status, 0);
    EXPECT_EQ(temporaries(),
              (std::vector<std::string>{"~st1234.tmp", "~st54321.tmp", "~stabcde.tmp"}));
    EXPECT_EQ(load("keep.tmp"), some);
    close(held);
}

TEST_F(Convert, FailedWriteKeepsTheEarlierFile) {
    save("bg.bmp", random_pic(200, 100, 1));
    save("d.bmp", random_pic(300, 100, 2));
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    save("stereo.bmp", earlier);
    for (const char *refused : {"", "tmpfile"})
        for (rlim_t limit :
             {rlim_t(100), rlim_t(1078), rlim_t(20000), rlim_t(1078 + 100 * 500 - 1)}) {
            SCOPED_TRACE(refused);
            Ran r = run({"bg.bmp", "d.bmp"}, limit, 0, 0, refusing(refused));
            EXPECT_EQ(r.status, 6) << limit;
            EXPECT_EQ(
                r.err,
                "tavrino-convert: cannot write the stereogram to stereo.bmp: File too large\n");
            EXPECT_EQ(load("stereo.bmp"), earlier) << limit;
            int files = 0;
            for (auto it = std::filesystem::directory_iterator(".");
                 it != std::filesystem::directory_iterator(); ++it)
                ++files;
            EXPECT_EQ(files, 3) << "a temporary file was left, limit " << limit;
        }
    EXPECT_EQ(run({"bg.bmp", "d.bmp"}, 1078 + 100 * 500).status, 0); // exactly enough
    EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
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

// The command the warning gives, run as it stands on pictures ImageMagick
// makes, saves 8-bit BMPs whose colour table is the full grey ramp and whose
// indices are the greys; the batch tool then takes them without a warning.
TEST_F(Convert, TheWarningsCommandSavesAGreyRamp) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("bg.bmp", random_pic(130, 100, 1));
    save("flat.bmp", Pic{200, 100});
    std::string warning = run({"bg.bmp", "flat.bmp"}).err;
    size_t at = warning.find("\n  convert ");
    ASSERT_NE(at, std::string::npos) << warning;
    std::string command = warning.substr(at + 3);
    command.pop_back(); // its line end
    // A soft gradient, a two-colour drawing (which ImageMagick alone would
    // save with 1 bit a pixel) and a colour picture.
    for (const char *make : {"-size 200x100 gradient:black-white",
                             "-size 200x100 xc:black -fill white -draw 'circle 100,50 100,10'",
                             "-size 200x100 xc:'#808080' -fill '#ff0000' -draw 'rectangle 20,20 "
                             "80,80' -fill '#202040' -draw 'rectangle 100,20 180,80'"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(("convert " + std::string(make) + " in.png").c_str()), 0);
        std::filesystem::remove("depth.bmp");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Bytes b = load("depth.bmp");
        ASSERT_GT(b.size(), 1078u);
        auto u32 = [&](size_t o) {
            return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
        };
        EXPECT_EQ(b[28], 8);       // bits a pixel
        EXPECT_EQ(u32(30), 0u);    // no compression
        EXPECT_EQ(u32(14), 40u);   // the plain info header
        EXPECT_EQ(u32(10), 1078u); // so 256 colour table entries come before the pixels
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(b[54 + 4 * i] == i && b[55 + 4 * i] == i && b[56 + 4 * i] == i) << i;
        // Each index is the grey ImageMagick gives the same picture, within
        // a rounding step.
        FILE *p = popen("convert in.png -colorspace gray -depth 8 gray:-", "r");
        ASSERT_NE(p, nullptr);
        Bytes grey(200 * 100);
        ASSERT_EQ(fread(grey.data(), 1, grey.size(), p), grey.size());
        pclose(p);
        int worst = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                worst = std::max(worst, std::abs(b[1078 + (99 - y) * 200 + x] - grey[y * 200 + x]));
        EXPECT_LE(worst, 1);
        Ran r = run({"bg.bmp", "depth.bmp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    // The plain grey conversion writes a two-colour drawing with 1 bit a
    // pixel: indices 0 and 1, a flat picture, and the warning says so.
    ASSERT_EQ(
        std::system("convert -size 200x100 xc:black -fill white -draw 'rectangle 50,20 150,80' "
                    "in.png && convert in.png -colorspace gray -depth 8 -define "
                    "bmp:format=bmp3 -compress none BMP3:plain.bmp"),
        0);
    EXPECT_EQ(load("plain.bmp")[28], 1);
    Ran r = run({"bg.bmp", "plain.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("plain.bmp reaches 6 (its largest colour index is 1)"), std::string::npos)
        << r.err;
}

// The commands the refusals give, run as they stand on pictures ImageMagick
// makes (a photo-like one wider than 256, one with transparency, a grey one,
// a two-colour drawing): the texture command's files are palette BMPs at
// most 256 wide that the batch tool takes as BACKGROUND, over a map the grey
// command made from the same picture; that command is the flat-map warning's.
TEST_F(Convert, TheRefusalsCommandsMakeFilesItTakes) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("d.bmp", random_pic(40, 10, 2));
    save("bg.bmp", random_pic(130, 10, 1));
    save("odd.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}); // a kind it does not read
    auto command = [](const std::string &err) {
        size_t at = err.find("\n  convert ");
        return at == std::string::npos ? std::string() : err.substr(at + 3, err.size() - at - 4);
    };
    std::string texture = command(run({"odd.gif", "d.bmp"}).err),
                depth = command(run({"bg.bmp", "odd.gif"}).err);
    ASSERT_EQ(texture, TEXTURE_CMD.substr(2));
    ASSERT_EQ(depth, RAMP_CMD.substr(2));
    save("flat.bmp", Pic{40, 10});
    EXPECT_NE(run({"bg.bmp", "flat.bmp"}).err.find(RAMP_CMD + "\n"), std::string::npos);
    for (const char *make : {"-size 600x400 plasma:red-blue -blur 0x2",
                             "-size 300x200 xc:none -fill '#ff000080' "
                             "-draw 'circle 150,100 150,20'",
                             "-size 200x150 gradient:black-white",
                             "-size 140x80 xc:white -fill black -draw 'rectangle 10,10 50,50'"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(("convert " + std::string(make) + " in.png").c_str()), 0);
        std::filesystem::remove("texture.bmp");
        std::filesystem::remove("depth.bmp");
        ASSERT_EQ(std::system(texture.c_str()), 0) << texture;
        ASSERT_EQ(std::system(depth.c_str()), 0) << depth;
        Bytes b = load("texture.bmp");
        ASSERT_GT(b.size(), 54u);
        int w = b[18] | b[19] << 8, bits = b[28];
        EXPECT_LE(w, 256);
        EXPECT_TRUE(bits == 1 || bits == 4 || bits == 8) << bits;
        EXPECT_EQ(b[30], 0); // uncompressed
        Ran r = run({"texture.bmp", "depth.bmp"});
        if (w >= 128) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(load("stereo.bmp").size(), 0u);
        } else {
            EXPECT_EQ(r.status, 4) << r.err; // narrower than a BACKGROUND may be
        }
    }
}

} // namespace
