// Whole-program scenarios: tavrino-replay runs a script in a folder of the
// test's own and the test looks at what a user would see and get.
#include "dialogs/boxes.h"
#include "harness.h"
#include "platform/platform.h"
#include "shared/state.h"
#include "ui/graph.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr int DIALOG_VIEW[4] = {280, 200, 744, 510};    // the View panel
constexpr int DIALOG_CONVERT[4] = {215, 180, 809, 520}; // the Convert panel
constexpr int ERROR_BOX[4] = {215, 200, 709, 460};

class Scenario : public ::testing::Test {
  protected:
    void SetUp() override { fresh(0); }
    // fresh: a new run folder for this test, one for each case of a table.
    void fresh(size_t n) {
        const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = run_dir(std::string("dialogs_") + t->test_suite_name() + "_" + t->name() +
                      (n ? "_" + std::to_string(n) : ""));
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
    Snap snap(const std::string &name) const { return snap_in(dir, name); }
    std::string dir;
};

// Reference drawings on the in-process screen, as palette indices.
Snap screen_crop(const int r[4]) {
    Snap s;
    s.w = SCR_W, s.h = SCR_H;
    s.px.assign(&screen[0][0], &screen[0][0] + SCR_W * SCR_H);
    return crop(s, r[0], r[1], r[2], r[3]);
}
void reference_setup() {
    ASSERT_EQ(plat_font_open(), 0);
    initgraph(false);
    userfont = 10;
}
Snap error_box(int code) {
    reference_setup();
    errorload(215, 200, code);
    return screen_crop(ERROR_BOX);
}
// list_rows: the Convert list interior showing these names from the top, row 0 highlighted.
Snap list_rows(const std::vector<std::string> &list) {
    reference_setup();
    setfillstyle(1, 0);
    bar(507, 332, 733, 488);
    settextstyle(userfont, 0, 8);
    for (int r = 0; r < 6; ++r) {
        std::string s = r < int(list.size()) ? list[size_t(r)] : "";
        setcolor(r == 0 ? 22 : 31);
        outtextxy(515, 335 + 25 * r, s.c_str());
        outtextxy(516, 335 + 25 * r, s.c_str());
    }
    const int r[4] = {507, 332, 733, 488};
    return screen_crop(r);
}
Snap region_of(const Snap &s, const int r[4]) {
    return crop(s, r[0], r[1], r[2], r[3]);
}

const char OPEN_VIEW[] = "type 1\npass 2\n";
const char OPEN_CONVERT[] = "type 2\npass 2\n";

TEST_F(Scenario, ViewAListedPicture) {
    write_bmp(at("a.bmp"), 8, 8, [](int, int) { return 1; });
    write_bmp(at("b.bmp"), 8, 8, [](int, int) { return 2; });
    write_bmp(at("c.bmp"), 64, 48, texture_stripes);
    std::string s = std::string("trace trace.txt\nmove 900 30\npass 2\nsnap title.bmp\n") +
                    OPEN_VIEW +
                    "key 0x5000\nkey 0x5000\nkey 0x3920\npass 3\n"
                    "key 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x1C0D\npass 2\nsnap after.bmp\n";
    ReplayRun r = replay(dir, s);
    ASSERT_EQ(r.status, 0) << r.out;
    Snap shown = snap("shown");
    ASSERT_EQ(shown.w, 1024);
    int x0 = (1024 - 64) / 2, y0 = (768 - 48) / 2;
    int wrong = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            bool in = x >= x0 && x < x0 + 64 && y >= y0 && y < y0 + 48;
            wrong += shown.at(x, y) != (in ? texture_stripes(x - x0, y - y0) : 0);
        }
    EXPECT_EQ(wrong, 0);
    std::string trace = read_bytes(at("trace.txt"));
    EXPECT_NE(trace.find("keywait 0x1C0D"), std::string::npos) << trace;
    // After the key: the title screen as it was, no dialog, the menu up.
    Snap title = snap("title"), after = snap("after");
    EXPECT_TRUE(same_pixels(title, after));
    EXPECT_EQ(std::memcmp(title.pal, after.pal, sizeof title.pal), 0);
}

TEST_F(Scenario, ViewAMissingName) {
    write_bmp(at("a.bmp"), 8, 8, [](int, int) { return 1; });
    std::string s = std::string("trace trace.txt\nmove 900 30\npass 2\nsnap title.bmp\n") +
                    OPEN_VIEW +
                    "type nofile.bmp\npass 10\nkey 0x1C0D\npass 3\nsnap after.bmp\n"
                    "key 0x1C0D\npass 3\nsnap closed.bmp\n";
    ReplayRun r = replay(dir, s);
    ASSERT_EQ(r.status, 0) << r.out;
    Snap after = snap("after");
    EXPECT_TRUE(same_pixels(region_of(after, ERROR_BOX), error_box(5)));
    EXPECT_EQ(read_bytes(at("trace.txt")).find("keywait"), std::string::npos);
    // Enter closes the box and the title comes back whole.
    EXPECT_TRUE(same_pixels(snap("closed"), snap("title")));
}

// A FIFO and a 24-bit colour file are refused at once with box 5; a FIFO
// never makes the program wait for a writer.
TEST_F(Scenario, ViewRefusesWhatIsNoPalettePicture) {
    ASSERT_EQ(mkfifo(at("pipe.bmp").c_str(), 0644), 0);
    write_bmp(at("rgb.bmp"), 8, 8, [](int, int) { return 1; });
    std::string rgb = read_bytes(at("rgb.bmp"));
    rgb[28] = 24;
    write_bytes(at("rgb.bmp"), rgb);
    for (const char *name : {"pipe.bmp", "rgb.bmp"}) {
        SCOPED_TRACE(name);
        std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_VIEW + "type " + name +
                        "\npass 10\nkey 0x1C0D\npass 3\nsnap after.bmp\n";
        ReplayRun r = replay(dir, s);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(same_pixels(region_of(snap("after"), ERROR_BOX), error_box(5)));
        EXPECT_EQ(read_bytes(at("trace.txt")).find("keywait"), std::string::npos);
    }
}

// A typed name that matches a file but for letter case opens that file.
TEST_F(Scenario, ViewATypedNameInOtherLetterCase) {
    write_bmp(at("Pic.bmp"), 64, 48, texture_stripes);
    std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_VIEW +
                    "type PIC.BMP\npass 10\nkey 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x1C0D\n";
    ReplayRun r = replay(dir, s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(read_bytes(at("trace.txt")).find("keywait"), std::string::npos);
    EXPECT_EQ(snap("shown").at(512, 384), texture_stripes(512 - 480, 384 - 360));
}

// Twelve of the widest letters a name may hold, typed and then taken back
// with Backspace, never touch a pixel outside the field's well.
TEST_F(Scenario, WidestNamesStayInTheirWell) {
    struct Field {
        const char *what, *open;
        int well[4]; // the interior, corners included
    } fields[] = {
        {"View", OPEN_VIEW, {312, 232, 538, 268}},
        {"Convert, BACKGROUND", OPEN_CONVERT, {247, 212, 473, 248}},
        {"Convert, depth map", "type 2\npass 2\nkey 0x0F09\npass 2\n", {247, 332, 473, 368}},
    };
    const char *names[] = {"ЖЖЖЖЖЖЖЖЖЖЖЖ", "ЩЖШЮWmжЩЖШЮW", "ЖЖЖЖЖЖЖЖ.BMP"};
    size_t n = 0;
    for (const Field &f : fields)
        for (const char *name : names) {
            SCOPED_TRACE(std::string(f.what) + ": " + name);
            fresh(++n);
            std::string back;
            for (int i = 0; i < 12; ++i) back += "key 0x0E08\npass 1\n";
            ReplayRun r =
                replay(dir, PARK + f.open + "pass 2\nsnap before.bmp\ntype " + name +
                                "\npass 20\nsnap typed.bmp\n" + back + "pass 2\nsnap erased.bmp\n");
            ASSERT_EQ(r.status, 0) << r.out;
            Snap before = snap("before"), typed = snap("typed"), erased = snap("erased");
            const int *w = f.well;
            int outside = 0, last_ink = -1, left_ink = 0;
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x) {
                    bool in = x >= w[0] && x <= w[2] && y >= w[1] && y <= w[3];
                    if (!in) {
                        outside += typed.at(x, y) != before.at(x, y);
                        outside += erased.at(x, y) != before.at(x, y);
                    } else {
                        if (typed.at(x, y) == 31) last_ink = x > last_ink ? x : last_ink;
                        left_ink += erased.at(x, y) == 31;
                    }
                }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(last_ink, w[0] + 190); // all twelve went in
            EXPECT_EQ(left_ink, 0);          // and Backspace took every one out
        }
}

// Convert inputs the synthesis refuses, each with the box it must show.
struct Failure {
    const char *what;
    int bg_w, bg_h;   // 0: no BACKGROUND file
    int dep_w, dep_h; // 0: no depth map file
    int box;
    const char *names = "type tex.bmp\nkey 0x0F09\ntype depth.bmp\n"; // what is typed
};
const Failure FAILURES[] = {
    {"widths over 1024", 200, 100, 900, 100, 1},
    {"depth taller", 128, 100, 300, 101, 2},
    {"BACKGROUND too wide", 257, 100, 300, 100, 3},
    {"BACKGROUND 127 wide", 127, 100, 300, 100, 4},
    {"no BACKGROUND", 0, 0, 300, 100, 5},
    {"no depth map", 128, 100, 0, 0, 5},
    {"OK with the source field empty", 128, 100, 300, 100, 5, "type tex.bmp\n"},
};

// convert_failing: the case's files in dir, and the script lines that open
// Convert, type the names and press Enter; 40 passes leave time for the
// rebuild, which polls once more.
std::string convert_failing(const std::string &dir, const Failure &c) {
    if (c.bg_w) write_bmp(dir + "/tex.bmp", c.bg_w, c.bg_h, texture_stripes);
    if (c.dep_w) write_bmp(dir + "/depth.bmp", c.dep_w, c.dep_h, depth_square);
    return std::string(OPEN_CONVERT) + c.names + "key 0x1C0D\npass 40\n";
}

// Each failure of the synthesis reaches its error box.
TEST_F(Scenario, SynthesisFailuresShowTheirBox) {
    for (size_t i = 0; i < std::size(FAILURES); ++i) {
        const Failure &c = FAILURES[i];
        SCOPED_TRACE(c.what);
        fresh(i);
        ReplayRun r = replay(dir, "trace trace.txt\nmove 900 30\n" + convert_failing(dir, c) +
                                      "snap after.bmp\n");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(same_pixels(region_of(snap("after"), ERROR_BOX), error_box(c.box)));
        EXPECT_EQ(read_bytes(at("trace.txt")).find("keywait"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(at("stereo.bmp")));
    }
}

// lines_with_text: which of the rows y0 + 30 n carry text of colour 24, as
// offsets from the box's top.
std::vector<int> lines_with_text(const Snap &s, int x0, int x1, int y0) {
    std::vector<int> found;
    for (int n = 0; n < 4; ++n) {
        bool any = false;
        for (int y = y0 + 30 * n; y < y0 + 30 * n + 22 && !any; ++y)
            for (int x = x0; x <= x1 && !any; ++x) any = s.at(x, y) == 24;
        if (any) found.push_back(y0 - ERROR_BOX[1] + 30 * n);
    }
    return found;
}

// After the failure the rebuilt title screen carries the box; Esc does
// nothing, Enter closes it on the pass after the key and the title is whole.
TEST_F(Scenario, ErrorBoxOnTheRebuiltScreen) {
    const std::vector<int> lines[6] = {
        {}, {50, 80, 110, 140}, {50, 80, 110, 140}, {50, 80, 110}, {50, 80, 110}, {80}};
    for (size_t i = 0; i < std::size(FAILURES); ++i) {
        const Failure &c = FAILURES[i];
        SCOPED_TRACE(c.what);
        fresh(i);
        ReplayRun r =
            replay(dir, PARK + "pass 1\nsnap title.bmp\n" + convert_failing(dir, c) +
                            "snap box.bmp\nkey 0x011B\npass 2\nsnap esc.bmp\n"
                            "key 0x1C0D\npass 1\nsnap still.bmp\npass 1\nsnap closed.bmp\n");
        ASSERT_EQ(r.status, 0) << r.out;
        Snap box = snap("box");
        EXPECT_EQ(box.at(215, 200), 31); // the panel
        EXPECT_EQ(box.at(397, 400), 83); // its OK button, up
        EXPECT_EQ(box.at(67, 700), 83);  // the menu bar drawn after it
        EXPECT_EQ(lines_with_text(box, 217, 707, 250), lines[c.box]);
        if (c.box == 1) expect_golden(box, "error1", dir);
        EXPECT_TRUE(same_pixels(snap("esc"), box));
        EXPECT_TRUE(same_pixels(snap("still"), box));
        EXPECT_TRUE(same_pixels(snap("closed"), snap("title")));
    }
}

// What tavrino-convert writes for the same two pictures.
std::string convert_reference(const std::string &bg, const std::string &depth) {
    const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string d = run_dir(std::string("dialogs_EndToEnd_") + t->name() + "_reference", false);
    write_bytes(d + "/tex.bmp", bg);
    write_bytes(d + "/depth.bmp", depth);
    std::string cmd = "cd '" + d + "' && '" TAVRINO_CONVERT "' tex.bmp depth.bmp > /dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    return read_bytes(d + "/stereo.bmp");
}

class EndToEnd : public Scenario {
  protected:
    void check(const std::string &choose) {
        if (std::strlen(TAVRINO_CONVERT) == 0) GTEST_SKIP() << "tavrino-convert is not built";
        write_bmp(at("tex.bmp"), 128, 100, texture_stripes);
        write_bmp(at("depth.bmp"), 300, 100, depth_square);
        std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_CONVERT + choose +
                        "key 0x1C0D\npass 40\nsnap stereo_shown.bmp\nkey 0x1C0D\npass 2\n" +
                        OPEN_CONVERT + "snap reopened.bmp\n";
        ReplayRun r = replay(dir, s);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(read_bytes(at("trace.txt")).find("keywait"), std::string::npos);
        std::string made = read_bytes(at("stereo.bmp"));
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made, convert_reference(read_bytes(at("tex.bmp")), read_bytes(at("depth.bmp"))));
        Snap p;
        ASSERT_TRUE(read_snap(at("stereo.bmp"), &p));
        EXPECT_EQ(p.w, 428);
        EXPECT_EQ(p.h, 100);
        const int list[4] = {507, 332, 733, 488};
        EXPECT_TRUE(same_pixels(region_of(snap("reopened"), list),
                                list_rows({"depth.bmp", "stereo.bmp", "tex.bmp"})));
    }
};

TEST_F(EndToEnd, TypingBothNames) {
    check("type tex.bmp\nkey 0x0F09\ntype depth.bmp\npass 20\n");
}

TEST_F(EndToEnd, PickingBothFromTheList) {
    // The list reads depth.bmp, tex.bmp: Down and Done for the BACKGROUND,
    // Tab, Up and Done for the depth map.
    check("key 0x5000\nkey 0x3920\nkey 0x0F09\nkey 0x4800\nkey 0x3920\npass 6\n");
}

TEST_F(EndToEnd, PickingBothWithTheWheel) {
    // The same picks, a wheel notch over the list in place of Down and Up.
    check("move 620 410\nwheel -1\npass 1\nkey 0x3920\nkey 0x0F09\npass 2\n"
          "wheel 1\npass 1\nkey 0x3920\npass 1\nmove 900 30\npass 2\n");
}

// Golden snapshots of the two dialogs' panels, compared exactly.
class Golden : public Scenario {
  protected:
    void check(const char *name, const std::string &script, const int r[4]) {
        write_bmp(at("depth.bmp"), 300, 100, depth_square);
        write_bmp(at("tex.bmp"), 128, 100, texture_stripes);
        write_bmp(at("abcdefgh.bmp"), 8, 8, [](int, int) { return 0; });
        // 5000 passes in, the caret shows in its bright phase.
        ReplayRun run = replay(dir, "move 1000 30\n" + script + "pass 5000\nsnap shot.bmp\n");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_golden(region_of(snap("shot"), r), name, dir);
    }
};

TEST_F(Golden, ViewDialog) {
    check("view", std::string(OPEN_VIEW) + "key 0x5000\ntype tex.bmp\npass 10\n", DIALOG_VIEW);
}

TEST_F(Golden, ConvertDialogWithBothNames) {
    check("convert",
          std::string(OPEN_CONVERT) + "type tex.bmp\nkey 0x0F09\ntype depth.bmp\npass 20\n",
          DIALOG_CONVERT);
}

} // namespace
