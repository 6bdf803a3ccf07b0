// What the screen rebuild's scan of the folder gives the user: the file list
// of the View dialog, followed to the picture it opens.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A script that opens View, steps the highlight down `downs` times, takes it
// with Done and shows it with OK, snapping the screen while it is shown.
std::string pick(int downs) {
    std::string s = PARK + "key 0x0231\npass 2\nsnap list.bmp\n";
    for (int i = 0; i < downs; ++i) s += "key 0x5000\n";
    s += "pass " + std::to_string(downs + 5) + "\n";
    return s + "key 0x3920\npass 2\nkey 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x011B\npass 3\n";
}

// list_ink: pixels of list text (normal or highlighted) in the View list.
int list_ink(const Snap &s) {
    int n = 0;
    for (int y = 322; y <= 478; ++y)
        for (int x = 312; x <= 538; ++x) n += s.at(x, y) == 31 || s.at(x, y) == 22;
    return n;
}

TEST(Rebuild, NoPictureInTheFolderListsNothing) {
    std::string dir = run_dir("rebuild_none");
    write_bytes(dir + "/notes.txt", "not a picture");
    ReplayRun r = replay(dir, PARK + "key 0x0231\npass 2\nsnap list.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(list_ink(snap_in(dir, "list")), 0);
}

TEST(Rebuild, OnlyTheFirstHundredAreListed) {
    std::string dir = run_dir("rebuild_hundred");
    for (int i = 0; i < 105; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%d.bmp", 1000 + i);
        // Each picture shows its own colour: the 100th is 99, the last 104.
        write_bmp(dir + name, 4, 4, [i](int, int) { return i; });
    }
    ReplayRun r = replay(dir, pick(120)); // more steps than there are names
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(list_ink(snap_in(dir, "list")), 0);
    EXPECT_EQ(snap_in(dir, "shown").at(512, 384), 99); // p1099.bmp, the 100th
}

TEST(Rebuild, TwelveCharacterNameIsListedAndOpenedWhole) {
    std::string dir = run_dir("rebuild_twelve");
    write_bmp(dir + "/abcdefgh.bmp", 4, 4, [](int, int) { return 77; });
    ReplayRun r = replay(dir, pick(0));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(snap_in(dir, "shown").at(512, 384), 77);
}

} // namespace
