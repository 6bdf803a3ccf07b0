// The main loop's states as the user meets them: idle, armed, open, closed.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A back end that sleeps through the passes in which the loop has nothing to
// do leaves every pass as it was: the caret blinks on the same pass, a held
// list arrow repeats on every pass with its wait, keys act when they did.
// The same script runs with the replay's sleeping back end (idle) and
// without; the screens and waits must be the same, and the sleeps must have
// happened.
TEST(Loop, SleepingThroughIdlePassesKeepsEveryPass) {
    // One script drives both runs, with snaps after long idle stretches and after single passes,
    // so that a sleep that overshoots by even one pass can show up in a picture or in a poll
    // number.
    std::string script = "trace trace.txt\n" + PARK + "pass 3000\nsnap title.bmp\n";
    script += "key 0x0332\npass 2\n"; // Convert opens: its caret blinks
    // The script's length so far goes into each file name. It grows with every round, so the nine
    // names differ and no snap overwrites another.
    for (int n : {1990, 4, 1, 1, 2, 4999, 1, 5000, 7})
        script += "pass " + std::to_string(n) + "\nsnap c" + std::to_string(script.size()) + ".bmp\n";
    script += "type ab\npass 4990\nsnap typed.bmp\npass 20\nsnap typed2.bmp\n";
    // The arrow is held for three passes to make it repeat with its waits, and then released
    // before the long idle stretch.
    script += "move 764 475\ndown\npass 3\nup\npass 6000\nsnap held.bmp\n"; // list down, held
    script += "key 0x011B\npass 3\nkey 0x0231\npass 9000\nsnap view.bmp\n";
    std::string plain = run_dir("loop_idle_plain"), sleeping = run_dir("loop_idle_sleeping");
    // Both directories get the same three pictures, so a difference between the runs can come only
    // from the sleeping. Their one-letter names also let the loop below tell them from the snaps.
    for (const std::string &d : {plain, sleeping})
        for (const char *n : {"a.bmp", "b.bmp", "c.bmp"}) write_bmp(d + "/" + n, 8, 8, depth_square);
    ReplayRun a = replay(plain, script), b = replay(sleeping, "idle\n" + script);
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    int snaps = 0;
    for (const auto &e : std::filesystem::directory_iterator(plain)) {
        std::string name = e.path().filename().string();
        // Passes over the trace, which is no picture, and over a.bmp, b.bmp and c.bmp, whose
        // second character is the dot. Snaps such as c123.bmp have a digit there and stay in.
        if (e.path().extension() != ".bmp" || name.size() < 2 || name[1] == '.') continue;
        std::string stem = e.path().stem().string();
        // The script takes no snap of this name, so it is not part of the comparison.
        if (stem == "start") continue;
        ++snaps;
        EXPECT_TRUE(same_pixels(snap_in(plain, stem), snap_in(sleeping, stem))) << stem;
    }
    // The script takes 14 snaps: the title, nine of the caret, two of typing, the held list and
    // the last dialog. The floor keeps the test from passing when the loop above has found little
    // or nothing to compare.
    EXPECT_GE(snaps, 12);
    // The waits are the same, at the same polls; the sleeps come between.
    std::string slept = read_bytes(sleeping + "/trace.txt"), kept;
    int sleeps = 0;
    // Splits the sleeping run's trace into lines, newline included, so that what is kept can be
    // compared byte for byte with the plain trace. Lines about sleeps are counted and dropped.
    for (size_t at = 0; at < slept.size();) {
        size_t end = slept.find('\n', at) + 1;
        std::string line = slept.substr(at, end - at);
        if (line.find(" idle ") != std::string::npos)
            ++sleeps;
        else
            kept += line;
        at = end;
    }
    // Each line carries its poll number, so equality also proves that sleeping neither skips nor
    // adds a poll before a wait.
    EXPECT_EQ(kept, read_bytes(plain + "/trace.txt"));
    // Two traces without waits would be equal as well, so the held arrow must have left at least
    // one.
    EXPECT_NE(kept.find("delay 200"), std::string::npos) << "the held arrow's waits";
    EXPECT_GE(sleeps, 8);
}

// A press arms the button, and from then on only the release counts, wherever the pointer is. The
// box opens in the very pass that sees the button up, which is why one pass after "up" is enough.
TEST(Loop, MenuPressReleasedElsewhereStillOpens) {
    std::string dir = run_dir("loop_release_elsewhere");
    ReplayRun r =
        replay(dir, PARK + "pass 1\nsnap title.bmp\n"
                           "move 700 715\ndown\npass 1\nsnap armed.bmp\n"
                           "move 1000 20\npass 3\nsnap held.bmp\n" // still held, still armed
                           "up\npass 1\nsnap about.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Snap title = snap_in(dir, "title"), armed = snap_in(dir, "armed"), held = snap_in(dir, "held"),
         about = snap_in(dir, "about");
    EXPECT_EQ(title.at(637, 700), 83);
    EXPECT_EQ(armed.at(637, 700), 120);               // drawn pressed
    EXPECT_EQ(held.at(200, 150), title.at(200, 150)); // no box while the button is down
    EXPECT_EQ(about.at(637, 700), 83);                // up again
    EXPECT_EQ(about.at(200, 150), 31);                // the box's corner
    expect_golden(about, "about", dir);
}

// About is open throughout. Each key gets two passes, enough to arm and open a dialog if the loop
// let it, and each menu button gets a full press and release. Enter is left out because it would
// close the box and spoil the final comparison.
TEST(Loop, NothingArmsWhileABoxIsOpen) {
    std::string dir = run_dir("loop_busy");
    std::string s = PARK + "key 0x0534\npass 2\nsnap open.bmp\n";
    for (const char *k : {"0x0231", "0x0332", "0x0433", "0x0635", "0x3B00", "0x011B", "0x4D00"})
        s += std::string("key ") + k + "\npass 2\n";
    for (int x : {100, 300, 500, 700, 900}) // every menu button
        s += "move " + std::to_string(x) + " 715\ndown\npass 1\nup\npass 1\n";
    s += PARK + "pass 1\nsnap after.bmp\n";
    ReplayRun r = replay(dir, s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(same_pixels(snap_in(dir, "open"), snap_in(dir, "after")));
}

// Snaps after every single pass separate reading a key from acting on it. The shortcut is read and
// arms the button in one pass, and the box opens in the next; Enter is read while the picture
// stays the same, and the box closes one pass later.
TEST(Loop, KeysActOnTheNextPassAndCloseRestoresTheScreen) {
    std::string dir = run_dir("loop_next_pass");
    ReplayRun r =
        replay(dir, PARK + "pass 1\nsnap title.bmp\n"
                           "key 0x0534\npass 1\nsnap armed.bmp\npass 1\nsnap open.bmp\n"
                           "key 0x1C0D\npass 1\nsnap still.bmp\npass 1\nsnap closed.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Snap title = snap_in(dir, "title"), armed = snap_in(dir, "armed"), open = snap_in(dir, "open");
    EXPECT_EQ(armed.at(637, 700), 120);
    EXPECT_EQ(armed.at(200, 150), title.at(200, 150));
    EXPECT_EQ(open.at(200, 150), 31);
    EXPECT_TRUE(same_pixels(open, snap_in(dir, "still")));
    EXPECT_TRUE(same_pixels(title, snap_in(dir, "closed")));
}

// Esc has two meanings: with no box open it brings up Exit, and inside Exit it cancels. The box is
// therefore opened twice, once to cancel and once to confirm with Enter.
TEST(Loop, EscOpensExitWhereEscCancelsAndEnterEnds) {
    std::string dir = run_dir("loop_exit");
    ReplayRun r = replay(dir, "trace trace.txt\n" + PARK +
                                  "pass 1\nsnap title.bmp\n"
                                  "key 0x011B\npass 2\nsnap exit.bmp\n"
                                  "key 0x011B\npass 2\nsnap cancelled.bmp\n"
                                  "key 0x011B\npass 2\nkey 0x1C0D\npass 2\nsnap never.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    Snap exitbox = snap_in(dir, "exit");
    EXPECT_EQ(exitbox.at(312, 250), 31);
    expect_golden(exitbox, "exit", dir);
    EXPECT_TRUE(same_pixels(snap_in(dir, "title"), snap_in(dir, "cancelled")));
    // The snap follows the passes in which Enter acts, so a missing file shows that the program
    // ended before reaching it. The single trace line below also shows that cancelling costs no
    // wait.
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.bmp"));
    // Enter read at the end of pass 8 acts in pass 9 (poll 10), which waits and ends.
    EXPECT_EQ(read_bytes(dir + "/trace.txt"), "poll 10 delay 200\n");
}

// Two passes open the box, so the press falls in pass 3, which is poll 4. The script never
// releases the button: the wait starts on the press itself.
TEST(Loop, ExitOkByMouseShowsThePressedButtonDuringItsPause) {
    std::string dir = run_dir("loop_exit_mouse");
    ReplayRun r = replay(dir, "trace trace.txt\nkey 0x0635\npass 2\nmove 430 385\ndown\npass 1\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_bytes(dir + "/trace.txt"), "poll 4 delay 200\n");
}

// Each script leaves the loop in a different state, two of them with the left button still down,
// and the right button then gets one pass to end the program.
TEST(Loop, RightButtonEndsFromEveryState) {
    struct Case {
        const char *name, *script;
    } cases[] = {
        {"idle", "pass 2\n"},
        {"armed", "move 700 715\ndown\npass 1\n"},
        {"about", "key 0x0534\npass 2\n"},
        {"help", "key 0x3B00\npass 2\n"},
        {"exit", "key 0x011B\npass 2\n"},
        {"help_turning", "key 0x0433\npass 2\nmove 737 565\ndown\npass 2\n"},
        {"view", "key 0x0231\npass 2\ntype ab\npass 3\n"},
        {"convert", "key 0x0332\npass 2\n"},
        {"error_box", "key 0x0231\npass 2\ntype nofile.bmp\npass 12\nkey 0x1C0D\npass 4\n"},
    };
    for (const Case &c : cases) {
        std::string dir = run_dir(std::string("loop_quit_") + c.name);
        ReplayRun r = replay(dir, std::string("trace trace.txt\n") + c.script +
                                      "rdown\npass 1\nsnap never.bmp\n");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir + "/never.bmp")) << c.name;
        // Searched rather than compared with an empty string, since some states leave waits of
        // their own, such as the page pauses of help_turning.
        std::string t = read_bytes(dir + "/trace.txt");
        EXPECT_EQ(t.find("delay 200"), std::string::npos) << c.name; // no Exit pause
    }
}

// The left button goes down away from the menu before the shortcut arrives. The key still arms at
// once, but opening waits for the button to come up, so the two extra passes must show no box.
// With no button held, the second of them would already show it.
TEST(Loop, ShortcutWithTheLeftButtonHeldArmsAtOnceAndOpensOnRelease) {
    std::string dir = run_dir("loop_held_shortcut");
    ReplayRun r =
        replay(dir, PARK + "pass 1\nsnap title.bmp\ndown\npass 1\nkey 0x0534\npass 1\n"
                           "snap armed.bmp\npass 2\nsnap held.bmp\nup\npass 1\nsnap open.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Snap title = snap_in(dir, "title"), armed = snap_in(dir, "armed"), held = snap_in(dir, "held");
    EXPECT_EQ(armed.at(637, 700), 120);
    EXPECT_EQ(held.at(200, 150), title.at(200, 150));
    EXPECT_EQ(snap_in(dir, "open").at(200, 150), 31);
}

// Esc and two clicks on the outline must leave the box as it was. The last click differs from the
// first by one pixel, x = 448 instead of 447, and closes it, which fixes the left edge of the hit
// area exactly.
TEST(Loop, AboutHasNoEscAndItsOutlineIsNoHit) {
    std::string dir = run_dir("loop_about_outline");
    ReplayRun r = replay(dir, PARK + "pass 1\nsnap title.bmp\nkey 0x0534\npass 2\nsnap open.bmp\n" +
                                  "key 0x011B\npass 2\n" +
                                  "move 447 500\ndown\npass 1\nup\npass 1\n" + // on the outline
                                  "move 500 485\ndown\npass 1\nup\npass 1\n" + PARK +
                                  "pass 1\nsnap still.bmp\n" + "move 448 500\ndown\npass 1\nup\n" +
                                  PARK + "pass 1\nsnap closed.bmp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(same_pixels(snap_in(dir, "open"), snap_in(dir, "still")));
    EXPECT_TRUE(same_pixels(snap_in(dir, "title"), snap_in(dir, "closed")));
}

} // namespace
