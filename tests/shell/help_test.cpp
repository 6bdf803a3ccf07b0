// The help viewer: page turns, their pauses, and the page kept across openings.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Moves on by one character after a match, so overlapping matches count too; the traces searched
// here hold none.
int count(const std::string &s, const std::string &what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The shortcut needs both passes: the first reads the key and arms the menu button, the second
// opens the viewer. The two pixels give a quick answer on where the box and its button stand, and
// the golden picture then fixes the whole page.
TEST(Help, OpensOnPageZero) {
    std::string dir = run_dir("help_open");
    ReplayRun r = replay(dir, PARK + "key 0x3B00\npass 2\nsnap help.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Snap s = snap_in(dir, "help");
    EXPECT_EQ(s.at(102, 100), 31);
    EXPECT_EQ(s.at(447, 550), 83); // OK, up
    expect_golden(s, "help", dir);
}

// Polls run one ahead of passes here, so the press in pass 3 shows as poll 4. The button stays
// down for nine passes, 3 to 11, but only the first six turn a page.
TEST(Help, HeldNextTurnsOnePagePerPassUpToTheLast) {
    std::string dir = run_dir("help_held_next");
    ReplayRun r =
        replay(dir, "trace trace.txt\nkey 0x0433\npass 2\nmove 737 565\ndown\npass 9\nup\n" + PARK +
                        "pass 1\nsnap last.bmp\n"
                        "key 0x4D00\npass 2\nsnap after.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // Pages 1 to 6, one a pass, each with its pause; then nothing.
    EXPECT_EQ(read_bytes(dir + "/trace.txt"),
              "poll 4 delay 50\npoll 5 delay 50\npoll 6 delay 50\n"
              "poll 7 delay 50\npoll 8 delay 50\npoll 9 delay 50\n");
    EXPECT_TRUE(
        same_pixels(snap_in(dir, "last"), snap_in(dir, "after"))); // Next on page 6 draws nothing
}

// Tries both ways back, the left arrow key and a press held for three passes. The empty trace
// matters as much as the equal pixels: a redraw of the same page would look right but leave its
// pause behind.
TEST(Help, BackOnPageZeroDrawsNothing) {
    std::string dir = run_dir("help_back_first");
    ReplayRun r = replay(dir, "trace trace.txt\n" + PARK + "key 0x0433\npass 2\nsnap first.bmp\n" +
                                  "key 0x4B00\npass 2\nmove 300 565\ndown\npass 3\nup\n" + PARK +
                                  "pass 1\nsnap after.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_bytes(dir + "/trace.txt"), "");
    EXPECT_TRUE(same_pixels(snap_in(dir, "first"), snap_in(dir, "after")));
}

TEST(Help, KeysTurnPagesOnTheNextPassAndReopeningShowsTheLastPage) {
    std::string dir = run_dir("help_reopen");
    ReplayRun r =
        replay(dir, "trace trace.txt\n" + PARK + "pass 1\nsnap title.bmp\nkey 0x0433\npass 2\n" +
                        "key 0x4D00\npass 1\nkey 0x4D00\npass 1\nkey 0x4D00\npass 1\npass 1\n"
                        "key 0x4B00\npass 2\nkey 0x4D00\npass 2\nsnap page3.bmp\n"
                        "key 0x1C0D\npass 2\nsnap closed.bmp\n"
                        "key 0x0433\npass 2\nsnap reopened.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string t = read_bytes(dir + "/trace.txt");
    // Three turns forward, one back and one forward again make 5 pauses and end on page 3
    // (0+3-1+1). The count covers the whole run, so closing and reopening add no page pause of
    // their own.
    EXPECT_EQ(count(t, "delay 50"), 5);
    EXPECT_EQ(t.substr(0, 16), "poll 6 delay 50\n"); // a key read in pass 4 acts in pass 5
    EXPECT_TRUE(same_pixels(snap_in(dir, "title"), snap_in(dir, "closed")));
    EXPECT_TRUE(same_pixels(snap_in(dir, "page3"), snap_in(dir, "reopened")));
    EXPECT_FALSE(same_pixels(snap_in(dir, "page3"), snap_in(dir, "title")));
}

} // namespace
