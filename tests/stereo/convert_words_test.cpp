// What tavrino-convert says and keeps at the edges: outputs it must not
// replace (write-protected ones, even for root; its own inputs), outputs that
// are no file, empty pictures, PNG files heavy with text.
#include "convert_run.h"

#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stereo.bmp with no write bit is write-protected for every user, root
// too, whom the system would let write it: status 6, the file and its mode
// as they were, no temporary file. One with a write bit is replaced. Run as
// the tests' own user (root in CI), unlike WriteProtectedOutputStays.
TEST_F(Convert, NoWriteBitKeepsTheOutputEvenForRoot) {
    save("bg.bmp", random_pic(200, 20, 1));
    save("d.bmp", random_pic(300, 20, 2));
    const Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    struct {
        mode_t mode;
        bool kept;
    } cases[] = {
        {0444, true},  {0400, true},  {0555, true},         {0000, true},
        {0644, false}, {0200, false}, {0004 | 0020, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode == (0004 | 0020) && geteuid() != 0) continue; // not the user's to write
        std::filesystem::remove("stereo.bmp");
        save("stereo.bmp", earlier);
        ASSERT_EQ(chmod("stereo.bmp", c.mode), 0);
        Ran r = run({"bg.bmp", "d.bmp"});
        struct stat st;
        ASSERT_EQ(stat("stereo.bmp", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.kept) {
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.err,
                      "tavrino-convert: stereo.bmp: write-protected, so it was not replaced\n");
            EXPECT_EQ(load("stereo.bmp"), earlier);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
        }
        EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp", "stereo.bmp"}));
    }
}

} // namespace

namespace {

// An output that is no file, or no name at all: status 6 and the reason, in
// English and in Russian, in both modes; the FIFO stays a FIFO and nothing
// else is left in the folder.
TEST_F(Convert, OutputIsNoFile) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    ASSERT_EQ(mkfifo("fifo.bmp", 0644), 0);
    ASSERT_EQ(mkfifo("fifo.png", 0644), 0);
    struct {
        std::vector<std::string> args;
        std::string en, ru;
    } cases[] = {
        {{"-o", "fifo.bmp", "bg.bmp", "d.bmp"},
         "cannot write the stereogram to fifo.bmp: it is not a regular file",
         "не могу записать стереограмму в fifo.bmp: это не обычный файл"},
        {{"--fine", "-o", "fifo.png", "bg.bmp", "d.bmp"},
         "cannot write the stereogram to fifo.png: it is not a regular file",
         "не могу записать стереограмму в fifo.png: это не обычный файл"},
        {{"--fine", "-o", "fifo.bmp", "bg.bmp", "d.bmp"},
         "cannot write the stereogram to fifo.bmp: it is not a regular file",
         "не могу записать стереограмму в fifo.bmp: это не обычный файл"},
        {{"-o", "", "bg.bmp", "d.bmp"},
         "cannot write the stereogram to \"\": the name is empty",
         "не могу записать стереограмму в \"\": имя пустое"},
    };
    for (auto &c : cases)
        for (bool ru : {false, true}) {
            SCOPED_TRACE(c.en + (ru ? " ru" : " en"));
            Ran r = run(c.args, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tavrino-convert: " + (ru ? c.ru : c.en) + "\n");
        }
    struct stat st;
    for (const char *n : {"fifo.bmp", "fifo.png"}) {
        ASSERT_EQ(lstat(n, &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << n;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp", "fifo.bmp", "fifo.png"}));
}

} // namespace

namespace {

// A depth map of no rows would give a stereo.bmp of no rows, which common
// readers refuse: it is refused as an empty picture (status 6), in either
// language, and an earlier stereo.bmp stays as it was. A map of rows and no
// columns still converts, to the BACKGROUND alone.
TEST_F(Convert, DepthMapWithNoRowsIsRefused) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("rows0.bmp", Pic{40, 0});
    save("none.bmp", Pic{0, 0});
    save("cols0.bmp", Pic{0, 10});
    const Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    struct {
        const char *depth;
        std::string en, ru;
    } cases[] = {
        {"rows0.bmp",
         "rows0.bmp (the depth map): an empty picture (40 x 0 pixels): there is nothing to "
         "draw from",
         "rows0.bmp (карта глубины): пустая картинка (40 x 0 точек): рисовать не из чего"},
        {"none.bmp",
         "none.bmp (the depth map): an empty picture (0 x 0 pixels): there is nothing to draw "
         "from",
         "none.bmp (карта глубины): пустая картинка (0 x 0 точек): рисовать не из чего"},
    };
    for (auto &c : cases)
        for (bool ru : {false, true}) {
            SCOPED_TRACE(std::string(c.depth) + (ru ? " ru" : " en"));
            save("stereo.bmp", earlier);
            Ran r = run({"bg.bmp", c.depth}, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tavrino-convert: " + (ru ? c.ru : c.en) + "\n");
            EXPECT_EQ(load("stereo.bmp"), earlier);
        }
    EXPECT_EQ(run({"bg.bmp", "cols0.bmp"}).status, 0);
    EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("cols0.bmp")).file);
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "cols0.bmp", "none.bmp",
                                                      "rows0.bmp", "stereo.bmp"}));
}

} // namespace

namespace {

// An output that is one of the inputs, the same file under any name, link or
// letter case, the default stereo.bmp too: refused before anything is read
// (status 6) in both modes, every file as it was and no other left.
TEST_F(Convert, OutputThatIsAnInputIsRefused) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    save("stereo.bmp", random_pic(40, 10, 3));
    ASSERT_EQ(std::system("convert bg.bmp t.png"), 0);
    ASSERT_EQ(link("d.bmp", "hard.bmp"), 0);
    ASSERT_EQ(symlink("bg.bmp", "soft.bmp"), 0);
    std::filesystem::create_directory("sub");
    const std::vector<std::string> files = listing(".");
    std::map<std::string, Bytes> before;
    for (const std::string &n : files)
        if (n.back() != '/') before[n] = load(n);
    const std::string no = "cannot write the stereogram to ", is_bg = ": it is the BACKGROUND ",
                      is_d = ": it is the depth map ", kept = ", which is left as it was";
    struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"-o", "bg.bmp", "bg.bmp", "d.bmp"}, no + "bg.bmp" + is_bg + "bg.bmp" + kept},
        {{"-o", "d.bmp", "bg.bmp", "d.bmp"}, no + "d.bmp" + is_d + "d.bmp" + kept},
        {{"bg.bmp", "stereo.bmp"}, no + "stereo.bmp" + is_d + "stereo.bmp" + kept},
        {{"-o", "hard.bmp", "bg.bmp", "d.bmp"}, no + "hard.bmp" + is_d + "d.bmp" + kept},
        {{"-o", "soft.bmp", "bg.bmp", "d.bmp"}, no + "soft.bmp" + is_bg + "bg.bmp" + kept},
        {{"-o", "bg.bmp", "soft.bmp", "d.bmp"}, no + "bg.bmp" + is_bg + "soft.bmp" + kept},
        {{"-o", "sub/../d.bmp", "bg.bmp", "d.bmp"}, no + "sub/../d.bmp" + is_d + "d.bmp" + kept},
        {{"-o", "bg.bmp", "BG.BMP", "d.bmp"}, no + "bg.bmp" + is_bg + "BG.BMP" + kept},
        {{"-o", "t.png", "t.png", "d.bmp"}, no + "t.png" + is_bg + "t.png" + kept},
        {{"--fine", "-o", "t.png", "t.png", "d.bmp"}, no + "t.png" + is_bg + "t.png" + kept},
        {{"--fine", "-o", "hard.bmp", "t.png", "d.bmp"}, no + "hard.bmp" + is_d + "d.bmp" + kept},
        {{"--fine", "--dots", "-o", "d.bmp", "d.bmp"}, no + "d.bmp" + is_d + "d.bmp" + kept},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.said);
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tavrino-convert: " + c.said + "\n");
        EXPECT_EQ(listing("."), files);
        for (auto &[n, b] : before) EXPECT_EQ(load(n), b) << n;
    }
    Ran r = run({"-o", "bg.bmp", "bg.bmp", "d.bmp"}, 0, 0, 0, RUSSIAN);
    EXPECT_EQ(r.err, "tavrino-convert: не могу записать стереограмму в bg.bmp: это BACKGROUND "
                     "bg.bmp, он оставлен как был\n");
    r = run({"bg.bmp", "stereo.bmp"}, 0, 0, 0, RUSSIAN);
    EXPECT_EQ(r.err, "tavrino-convert: не могу записать стереограмму в stereo.bmp: это карта "
                     "глубины stereo.bmp, она оставлена как была\n");
    EXPECT_EQ(load("stereo.bmp"), before["stereo.bmp"]);
}

} // namespace

namespace {

// crc32: the PNG chunk checksum, bit by bit.
uint32_t crc32(const std::string &s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// with_text: the PNG file png with count tEXt chunks of n letters each
// before its first IDAT chunk.
Bytes with_text(const Bytes &png, int count, size_t n) {
    std::string s(png.begin(), png.end());
    size_t idat = s.find("IDAT");
    EXPECT_NE(idat, std::string::npos);
    std::string body = "tEXtComment" + std::string(1, '\0') + std::string(n, 'x'), chunks;
    uint32_t len = uint32_t(body.size() - 4), crc = crc32(body);
    for (int i = 0; i < count; ++i) {
        for (int k = 3; k >= 0; --k) chunks += char(len >> (8 * k));
        chunks += body;
        for (int k = 3; k >= 0; --k) chunks += char(crc >> (8 * k));
    }
    s.insert(idat - 4, chunks);
    return Bytes(s.begin(), s.end());
}

// A PNG file whose text chunks add up to more than the 64 MiB the reader
// keeps is refused for that, not as damaged, as either picture in either
// mode; one with less text is read. ImageMagick writes the pictures.
TEST_F(Convert, PngWithTooMuchTextSaysSo) {
    ASSERT_EQ(std::system("convert -size 130x10 xc:gray40 bg.png && "
                          "convert -size 40x10 xc:white d.png"),
              0);
    save("text.png", with_text(load("d.png"), 5, size_t(14) << 20));
    save("some.png", with_text(load("d.png"), 3, size_t(14) << 20));
    save("bgtext.png", with_text(load("bg.png"), 5, size_t(14) << 20));
    const std::string why = ": a PNG file with more than 64 MiB of text and other extra chunks, "
                            "more than this tool reads; save it again without them";
    struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"bg.png", "text.png"}, 6, "text.png (the depth map)" + why},
        {{"bgtext.png", "d.png"}, 5, "bgtext.png (the BACKGROUND)" + why},
        {{"--fine", "bg.png", "text.png"}, 6, "text.png (the depth map)" + why},
        {{"--fine", "bgtext.png", "d.png"}, 5, "bgtext.png (the BACKGROUND)" + why},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.said);
        Ran r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "tavrino-convert: " + c.said + "\n");
    }
    Ran r = run({"bg.png", "text.png"}, 0, 0, 0, RUSSIAN);
    EXPECT_EQ(r.err, "tavrino-convert: text.png (карта глубины): в PNG-файле больше 64 МиБ текста "
                     "и других дополнительных блоков — больше, чем читает эта программа; "
                     "сохраните его заново без них\n");
    r = run({"bg.png", "some.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

} // namespace
