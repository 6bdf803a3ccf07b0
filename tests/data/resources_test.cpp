// The resource files in data/: made by the generators from their sources,
// and within what the program can show.
#include "palette.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string data = DATA_DIR;

// Reads the file byte for byte. A file that cannot be opened gives an empty vector rather than an
// error, so callers test for emptiness or an exact size.
std::vector<uint8_t> slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder for one test, removed afterwards.
class TempDir : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests running at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() /
              ("tavrino-data-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // Process ids are reused, so a run that died before TearDown may have left a folder of
        // this name; its old files would spoil the checks that an output is absent.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs a tool through the shell, each word in single quotes so that spaces in a path do not
    // split it. The result is the raw status of std::system, so callers only compare it with 0.
    // The tool's messages are dropped, since refusals are expected here.
    int run(const std::string &tool, const std::vector<std::string> &args) {
        std::string cmd = "'" + tool + "'";
        for (const auto &a : args) cmd += " '" + a + "'";
        cmd += " 2>/dev/null";
        return std::system(cmd.c_str());
    }
};

// Relative luminance of a palette entry as the program shows it (six bits).
double luminance(const std::vector<uint8_t> &pal, int i) {
    double l = 0;
    const double weight[3] = {0.0722, 0.7152, 0.2126}; // blue, green, red
    for (int k = 0; k < 3; ++k) {
        // Entries are three bytes each. Dropping two bits leaves 0 to 63, so 255 becomes 63 and
        // then 1.0, while 0 to 3 all become 0.
        double v = (pal[size_t(3 * i + k)] >> 2) / 63.0;
        // Undoes the sRGB curve, because the weights hold only for linear light.
        v = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        l += weight[k] * v;
    }
    return l;
}

// Contrast ratio from 1 (equal) to 21 (white on black: 1.05 / 0.05). The swap puts the lighter
// colour on top, so the order of a and b does not matter.
double contrast(const std::vector<uint8_t> &pal, int a, int b) {
    double la = luminance(pal, a), lb = luminance(pal, b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Splits the help text into pages of lines (without the end bytes).
std::vector<std::vector<std::string>> pages_of(const std::vector<uint8_t> &hlp) {
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    bool open = false; // a line has begun on the current page
    for (uint8_t c : hlp) {
        if (c == 0x0B) {
            // A last line without its own 0x0C still counts, while a page end straight after 0x0C
            // adds no empty line: "ab", 0x0C, 0x0B is a page of one line.
            if (open) pages.back().push_back(line);
            pages.emplace_back();
            line.clear();
            open = false;
        } else if (c == 0x0C) {
            pages.back().push_back(line);
            line.clear();
            open = false;
        } else {
            line += char(c);
            open = true;
        }
    }
    if (open) pages.back().push_back(line);
    // Each 0x0B opens a new page, so a text that ends with one leaves an empty page here that must
    // not be counted.
    if (pages.back().empty()) pages.pop_back(); // nothing after the last page's end
    return pages;
}

} // namespace

using Generators = TempDir;

TEST_F(Generators, CommittedFilesAreWhatTheSourcesMake) {
    ASSERT_EQ(run(MKPAL, {data + "/palette.txt", (dir / "start.pal").string()}), 0);
    ASSERT_EQ(
        run(MKTITLE, {data + "/title.txt", data + "/palette.txt", (dir / "start.bgf").string()}),
        0);
    ASSERT_EQ(run(MKHELP, {data + "/help.txt", (dir / "start.hlp").string()}), 0);
    ASSERT_EQ(run(MKFONT, {FONT_FILE, (dir / "glyphs.inc").string()}), 0);
    for (const char *name : {"start.pal", "start.bgf", "start.hlp", "glyphs.inc"}) {
        std::vector<uint8_t> made = slurp(dir / name), kept = slurp(fs::path(data) / name);
        // Two unreadable files would both come back empty and compare equal, so the made file must
        // hold something for the next check to mean anything.
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == kept) << name << " in data/ differs from what its source makes";
    }
}

// The glyph table comes from DejaVu Sans Book and no other face.
TEST_F(Generators, FontMakerRefusesOtherFonts) {
    fs::path bold = fs::path(FONT_FILE).parent_path() / "DejaVuSans-Bold.ttf";
    for (const fs::path &f : {bold, dir / "missing.ttf", fs::path(data) / "start.pal"}) {
        // The bold face may not be installed beside FONT_FILE, and is then skipped; missing.ttf is
        // absent on purpose and must still be tried.
        if (!fs::exists(f) && f != dir / "missing.ttf") continue;
        EXPECT_NE(run(MKFONT, {f.string(), (dir / "glyphs.inc").string()}), 0) << f;
        // A refusal must leave no output behind, not even an empty file.
        EXPECT_FALSE(fs::exists(dir / "glyphs.inc")) << f;
    }
}

TEST_F(Generators, RefuseSourcesTheProgramCannotShow) {
    struct Case {
        const char *what, *tool, *text;
    };
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += "Страница\n@@\n";
    // Six empty pages and then the long one make seven, so the page count is right and only the 22
    // lines are at fault.
    std::string long_page = "@@\n@@\n@@\n@@\n@@\n@@\n";
    for (int i = 0; i < 22; ++i) long_page += "строка\n";
    long_page += "@@\n";
    // Seven pages of 20 lines keep within the page and line limits, but the text alone is 7 * 20 *
    // 60 = 8400 bytes.
    std::string big;
    for (int i = 0; i < 7; ++i) {
        for (int l = 0; l < 20; ++l) big += std::string(60, 'x') + "\n";
        big += "@@\n";
    }
    // The table holds bare pointers into long_page and big, so both must be complete before it is
    // built and stay unchanged while it is used. In the repeated colour case, entry 5 falls inside
    // the ramp from 1 to 9.
    const Case cases[] = {
        {"six pages", MKHELP, "@@\n@@\n@@\n@@\n@@\n@@\n"},
        {"eight pages", MKHELP, "@@\n@@\n@@\n@@\n@@\n@@\n@@\n@@\n"},
        {"text after the last page", MKHELP, "@@\n@@\n@@\n@@\n@@\n@@\n@@\nхвост\n"},
        {"22 lines on a page", MKHELP, long_page.c_str()},
        {"more than 6300 bytes", MKHELP, big.c_str()},
        {"a character outside CP866", MKHELP, "«кавычки»\n@@\n@@\n@@\n@@\n@@\n@@\n@@\n"},
        {"a tab", MKHELP, "a\tb\n@@\n@@\n@@\n@@\n@@\n@@\n@@\n"},
        {"a colour given twice", MKPAL, "5 1 2 3\nramp 1 9 grey 0 0 0 255 255 255\n"},
        {"a component above 255", MKPAL, "5 1 2 256\n"},
    };
    // The well-formed help source is accepted, so the refusals below are the cases'.
    std::ofstream(dir / "ok.txt") << seven;
    ASSERT_EQ(run(MKHELP, {(dir / "ok.txt").string(), (dir / "ok.hlp").string()}), 0);
    // Each page is eight Cyrillic letters, one byte each in the output though two in the UTF-8
    // source, plus two end bytes: 70 bytes in all.
    EXPECT_EQ(slurp(dir / "ok.hlp").size(), 7 * (8 + 2));
    for (const Case &c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool starts.
        std::ofstream(dir / "in.txt", std::ios::trunc) << c.text;
        // Clears the output of the case before, so that a file found afterwards can only come from
        // this one.
        fs::remove(dir / "out");
        EXPECT_NE(run(c.tool, {(dir / "in.txt").string(), (dir / "out").string()}), 0) << c.what;
        EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
    }
}

TEST(HelpText, SevenPagesThatFitThePageArea) {
    std::vector<uint8_t> hlp = slurp(data + "/start.hlp");
    ASSERT_FALSE(hlp.empty());
    EXPECT_LE(hlp.size(), 6300u);
    EXPECT_EQ(hlp.back(), 0x0B);
    for (uint8_t c : hlp) EXPECT_TRUE(c >= 0x20 || c == 0x0B || c == 0x0C) << int(c);
    auto pages = pages_of(hlp);
    ASSERT_EQ(pages.size(), 7u);
    // The glyph widths measured below need the font open first.
    ASSERT_EQ(plat_font_open(), 0);
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_GE(pages[p].size(), 5u) << "page " << p + 1 << " is nearly empty";
        EXPECT_LE(pages[p].size(), 21u) << "page " << p + 1;
        for (const std::string &line : pages[p]) {
            // The viewer advances each character by its own width at size 6.
            int w = 0;
            // The bytes are read as unsigned char because Cyrillic codes lie above 127 and would
            // turn negative as a signed char.
            for (unsigned char c : line) w += plat_font_glyph(6, c)->advance;
            EXPECT_LE(w, 790) << "page " << p + 1 << ": " << line.size() << " bytes, " << w
                              << " px";
        }
    }
}

TEST(TitlePicture, TwentyStripsInColoursOfThePalette) {
    std::vector<uint8_t> bgf = slurp(data + "/start.bgf");
    // The strips are read below by offset with no further bounds check, so a wrong size has to
    // stop the test here.
    ASSERT_EQ(bgf.size(), 20u * (4 + 940 * 30));
    Palette pal;
    std::string err;
    ASSERT_TRUE(read_palette(data + "/palette.txt", &pal, &err)) << err;
    std::set<int> used;
    for (size_t k = 0; k < 20; ++k) {
        const uint8_t *s = bgf.data() + k * (4 + 940 * 30);
        // Both header words are low byte first and hold the size less one: 0xAB, 0x03 is 0x3AB =
        // 939 for a width of 940, and 29 stands for 30 rows.
        EXPECT_EQ(s[0] | s[1] << 8, 939) << "strip " << k;
        EXPECT_EQ(s[2] | s[3] << 8, 29) << "strip " << k;
        // Gathers the distinct colour indices of all the strips, leaving out the four header
        // bytes.
        used.insert(s + 4, s + 4 + 940 * 30);
    }
    for (int i : used) EXPECT_TRUE(pal.used[size_t(i)]) << "colour " << i << " has no entry";
    // A picture, not a fill: many colours, and each of the gradients shows.
    EXPECT_GT(used.size(), 150u);
    // One index from a ramp is enough to count it as shown.
    for (const Ramp &r : pal.ramps) {
        bool shown = false;
        for (int i = r.first; i <= r.last; ++i) shown = shown || used.count(i);
        EXPECT_TRUE(shown) << r.name;
    }
}

TEST(Palette, WidgetColoursReadWell) {
    std::vector<uint8_t> pal = slurp(data + "/start.pal");
    ASSERT_EQ(pal.size(), 768u);
    struct Pair {
        const char *what;
        int fg, bg;
        double least;
    };
    // The last number is the lowest contrast ratio accepted, on the scale of 1 to 21 that contrast
    // returns.
    const Pair pairs[] = {
        {"button caption on the face", 65, 154, 4.5},
        {"pressed caption (black) on the face", 0, 154, 3.0},
        {"label and help text on a panel", 24, 64, 3.5},
        {"list text and caret on a well", 31, 0, 12},
        {"highlighted list row on a well", 22, 0, 7},
        {"copyright on the screen fill", 10, 250, 6},
        {"pointer fill against its outline", 12, 0, 10},
        {"panel edge light against dark", 31, 32, 10},
    };
    for (const Pair &p : pairs) EXPECT_GE(contrast(pal, p.fg, p.bg), p.least) << p.what;
    // Raised look: light edges above the fill, dark ones below it, in order.
    EXPECT_GT(luminance(pal, 31), luminance(pal, 7));
    // The panel fill 64 stands in the middle of this chain and the button face 154 in the middle
    // of the next, so changing either entry affects its edges and the caption contrast above.
    EXPECT_GT(luminance(pal, 7), luminance(pal, 64));
    EXPECT_GT(luminance(pal, 64), luminance(pal, 185));
    EXPECT_GT(luminance(pal, 185), luminance(pal, 32));
    EXPECT_GT(luminance(pal, 83), luminance(pal, 154));
    EXPECT_GT(luminance(pal, 154), luminance(pal, 120));
    EXPECT_GT(luminance(pal, 17), luminance(pal, 12)); // the pointer's highlight
    // The highlighted row stands apart from the ordinary rows in hue, not just brightness.
    int diff = 0;
    // Adds up the differences of the raw 8-bit components, 765 at the most, because luminance
    // alone cannot tell two hues of like brightness apart.
    for (int k = 0; k < 3; ++k)
        diff += std::abs(int(pal[size_t(3 * 22 + k)]) - int(pal[size_t(3 * 31 + k)]));
    EXPECT_GT(diff, 150);
    // Exact comparison is sound here: zero components stay exactly 0 through the linear branch of
    // luminance.
    EXPECT_EQ(luminance(pal, 0), 0.0);
}
