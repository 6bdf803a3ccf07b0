// Whole-program scenarios: tavrino-replay runs a script in a temporary folder
// and the test looks at what a user would see and get.
#include "dialogs/boxes.h"
#include "fake_machine.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "support.h"
#include "ui/graph.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

constexpr int DIALOG_VIEW[4] = {280, 200, 744, 510};    // the View panel
constexpr int DIALOG_CONVERT[4] = {215, 180, 809, 520}; // the Convert panel
constexpr int ERROR_BOX[4] = {215, 200, 709, 460};

// A depth map: a raised square on a flat ground.
int depth_of(int x, int y) {
    return x > 80 && x < 220 && y > 25 && y < 75 ? 30 : 0;
}
// A texture: noise-like stripes.
int texture_of(int x, int y) {
    return (x * 37 + y * 91 + (x * y) % 13) % 256;
}

class Scenario : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_dir();
        write_resources(dir);
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
    // run: the script in the folder, after the start-up rebuild's one mouse
    // poll; the exit status, and stdout in out.
    int run(const std::string &script, std::string *out = nullptr) const {
        write_file(at("test.scr"), "pass 1\n" + script);
        std::string cmd = "cd '" + dir + "' && '" TAVRINO_REPLAY "' test.scr > out.txt 2>&1";
        int st = std::system(cmd.c_str());
        if (out) *out = read_file(at("out.txt"));
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    Picture snap(const std::string &name) const {
        Picture p;
        EXPECT_TRUE(read_bmp(at(name), &p)) << name;
        return p;
    }
    std::string dir;
};

// Reference drawings on the in-process screen, as palette indices.
Picture screen_crop(const int r[4]) {
    Picture p;
    p.w = r[2] - r[0] + 1, p.h = r[3] - r[1] + 1;
    for (int y = r[1]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[2]; ++x) p.px.push_back(screen[y][x]);
    return p;
}
void reference_setup() {
    ASSERT_EQ(plat_font_open(), 0);
    initgraph(false);
    userfont = 10;
}
Picture error_box(int code) {
    reference_setup();
    errorload(215, 200, code);
    return screen_crop(ERROR_BOX);
}
// list_rows: the Convert list interior showing these names from the top, row 0 highlighted.
Picture list_rows(const std::vector<std::string> &list) {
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
bool same_pixels(const Picture &a, const Picture &b) {
    return a.w == b.w && a.h == b.h && a.px == b.px;
}
Picture region_of(const Picture &p, const int r[4]) {
    return crop(p, r[0], r[1], r[2], r[3]);
}

const char OPEN_VIEW[] = "type 1\npass 2\n";
const char OPEN_CONVERT[] = "type 2\npass 2\n";

TEST_F(Scenario, ViewAListedPicture) {
    write_bmp(at("a.bmp"), 8, 8, [](int, int) { return 1; });
    write_bmp(at("b.bmp"), 8, 8, [](int, int) { return 2; });
    write_bmp(at("c.bmp"), 64, 48, texture_of);
    std::string s = std::string("trace trace.txt\nmove 900 30\npass 2\nsnap title.bmp\n") +
                    OPEN_VIEW +
                    "key 0x5000\nkey 0x5000\nkey 0x3920\npass 3\n"
                    "key 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x1C0D\npass 2\nsnap after.bmp\n";
    ASSERT_EQ(run(s), 0) << read_file(at("out.txt"));
    Picture shown = snap("shown.bmp");
    ASSERT_EQ(shown.w, 1024);
    int x0 = (1024 - 64) / 2, y0 = (768 - 48) / 2;
    int wrong = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            bool in = x >= x0 && x < x0 + 64 && y >= y0 && y < y0 + 48;
            wrong += shown.at(x, y) != (in ? texture_of(x - x0, y - y0) : 0);
        }
    EXPECT_EQ(wrong, 0);
    std::string trace = read_file(at("trace.txt"));
    EXPECT_NE(trace.find("keywait 0x1C0D"), std::string::npos) << trace;
    // After the key: the title screen as it was, no dialog, the menu up.
    Picture title = snap("title.bmp"), after = snap("after.bmp");
    EXPECT_TRUE(same_pixels(title, after));
    EXPECT_EQ(std::memcmp(title.pal, after.pal, sizeof title.pal), 0);
}

TEST_F(Scenario, ViewAMissingName) {
    write_bmp(at("a.bmp"), 8, 8, [](int, int) { return 1; });
    std::string s = std::string("trace trace.txt\nmove 900 30\npass 2\nsnap title.bmp\n") +
                    OPEN_VIEW +
                    "type nofile.bmp\npass 10\nkey 0x1C0D\npass 3\nsnap after.bmp\n"
                    "key 0x1C0D\npass 3\nsnap closed.bmp\n";
    ASSERT_EQ(run(s), 0) << read_file(at("out.txt"));
    Picture after = snap("after.bmp");
    EXPECT_TRUE(same_pixels(region_of(after, ERROR_BOX), error_box(5)));
    EXPECT_EQ(read_file(at("trace.txt")).find("keywait"), std::string::npos);
    // Enter closes the box and the title comes back whole.
    EXPECT_TRUE(same_pixels(snap("closed.bmp"), snap("title.bmp")));
}

// A typed name that matches a file but for letter case opens that file.
TEST_F(Scenario, ViewATypedNameInOtherLetterCase) {
    write_bmp(at("Pic.bmp"), 64, 48, texture_of);
    std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_VIEW +
                    "type PIC.BMP\npass 10\nkey 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x1C0D\n";
    ASSERT_EQ(run(s), 0) << read_file(at("out.txt"));
    EXPECT_NE(read_file(at("trace.txt")).find("keywait"), std::string::npos);
    EXPECT_EQ(snap("shown.bmp").at(512, 384), texture_of(512 - 480, 384 - 360));
}

// Each failure of the synthesis reaches its error box.
TEST_F(Scenario, SynthesisFailuresShowTheirBox) {
    struct Case {
        const char *what;
        int bg_w, bg_h;   // 0: no BACKGROUND file
        int dep_w, dep_h; // 0: no depth map file
        int box;
        const char *names = "type tex.bmp\nkey 0x0F09\ntype depth.bmp\n"; // what is typed
    } cases[] = {
        {"widths over 1024", 200, 100, 900, 100, 1},
        {"depth taller", 128, 100, 300, 101, 2},
        {"BACKGROUND too wide", 257, 100, 300, 100, 3},
        {"BACKGROUND 127 wide", 127, 100, 300, 100, 4},
        {"no BACKGROUND", 0, 0, 300, 100, 5},
        {"no depth map", 128, 100, 0, 0, 5},
        {"OK with the source field empty", 128, 100, 300, 100, 5, "type tex.bmp\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.bg_w) write_bmp(at("tex.bmp"), c.bg_w, c.bg_h, texture_of);
        if (c.dep_w) write_bmp(at("depth.bmp"), c.dep_w, c.dep_h, depth_of);
        std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_CONVERT + c.names +
                        "key 0x1C0D\npass 40\nsnap after.bmp\n";
        ASSERT_EQ(run(s), 0) << read_file(at("out.txt"));
        EXPECT_TRUE(same_pixels(region_of(snap("after.bmp"), ERROR_BOX), error_box(c.box)));
        EXPECT_EQ(read_file(at("trace.txt")).find("keywait"), std::string::npos);
        EXPECT_FALSE(file_exists(at("stereo.bmp")));
    }
}

// What tavrino-convert writes for the same two pictures.
std::string convert_reference(const std::string &bg, const std::string &depth) {
    std::string d = temp_dir();
    write_file(d + "/tex.bmp", bg);
    write_file(d + "/depth.bmp", depth);
    std::string cmd = "cd '" + d + "' && '" TAVRINO_CONVERT "' tex.bmp depth.bmp > /dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    return read_file(d + "/stereo.bmp");
}

class EndToEnd : public Scenario {
  protected:
    void check(const std::string &choose) {
        if (std::strlen(TAVRINO_CONVERT) == 0) GTEST_SKIP() << "tavrino-convert is not built";
        write_bmp(at("tex.bmp"), 128, 100, texture_of);
        write_bmp(at("depth.bmp"), 300, 100, depth_of);
        std::string s = std::string("trace trace.txt\nmove 900 30\n") + OPEN_CONVERT + choose +
                        "key 0x1C0D\npass 40\nsnap stereo_shown.bmp\nkey 0x1C0D\npass 2\n" +
                        OPEN_CONVERT + "snap reopened.bmp\n";
        ASSERT_EQ(run(s), 0) << read_file(at("out.txt"));
        EXPECT_NE(read_file(at("trace.txt")).find("keywait"), std::string::npos);
        std::string made = read_file(at("stereo.bmp"));
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made, convert_reference(read_file(at("tex.bmp")), read_file(at("depth.bmp"))));
        Picture p;
        ASSERT_TRUE(read_bmp(at("stereo.bmp"), &p));
        EXPECT_EQ(p.w, 428);
        EXPECT_EQ(p.h, 100);
        const int list[4] = {507, 332, 733, 488};
        EXPECT_TRUE(same_pixels(region_of(snap("reopened.bmp"), list),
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

// Golden snapshots of the two dialogs, compared exactly; with
// TAVRINO_UPDATE_GOLDEN=1 they are written anew.
class Golden : public Scenario {
  protected:
    void check(const char *name, const std::string &script, const int r[4]) {
        write_bmp(at("depth.bmp"), 300, 100, depth_of);
        write_bmp(at("tex.bmp"), 128, 100, texture_of);
        write_bmp(at("abcdefgh.bmp"), 8, 8, [](int, int) { return 0; });
        // 5000 passes in, the caret shows in its bright phase.
        ASSERT_EQ(run("move 1000 30\n" + script + "pass 5000\nsnap shot.bmp\n"), 0);
        Picture got = region_of(snap("shot.bmp"), r);
        std::string golden = std::string(GOLDEN_DIR) + "/" + name + ".bmp";
        const char *upd = std::getenv("TAVRINO_UPDATE_GOLDEN");
        if (upd && std::strcmp(upd, "1") == 0) {
            save_bmp(golden, got);
            return;
        }
        Picture want;
        ASSERT_TRUE(read_bmp(golden, &want))
            << "no golden " << golden << " (run with TAVRINO_UPDATE_GOLDEN=1)";
        if (same_pixels(got, want)) return;
        std::string out = std::string(GOLDEN_OUT) + "/" + name;
        save_bmp(out + ".actual.bmp", got);
        save_bmp(out + ".expected.bmp", want);
        Picture diff = got;
        int n = 0;
        if (diff.w == want.w && diff.h == want.h)
            for (size_t i = 0; i < diff.px.size(); ++i) {
                n += got.px[i] != want.px[i];
                diff.px[i] = got.px[i] != want.px[i] ? 31 : 0;
            }
        save_bmp(out + ".diff.bmp", diff);
        ADD_FAILURE() << name << ": " << n << " pixels differ; see " << out << ".*.bmp";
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
