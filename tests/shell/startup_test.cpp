// Start-up, its failures, and the title screen.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(Startup, FailuresPrintTheirLineAndEnd) {
    struct Case {
        const char *name;
        const char *remove; // resource file to take away, or null
        bool no_mouse;
        const char *message;
    } cases[] = {
        {"nomouse", nullptr, true, "Sorry - I don't see mouse..."},
        {"nohlp", "start.hlp", false, "Sorry... I don't see the file \"START.HLP\""},
        {"nobgf", "start.bgf", false, "Sorry... I don't see the file \"START.BGF\""},
        {"nopal", "start.pal", false, "Sorry... I don't see the file \"START.PAL\""},
        // The mouse is checked before the help text is read.
        {"nomouse_nohlp", "start.hlp", true, "Sorry - I don't see mouse..."},
    };
    for (const Case &c : cases) {
        std::string dir = run_dir(std::string("startup_") + c.name);
        if (c.remove) std::filesystem::remove(dir + "/" + c.remove);
        ReplayRun r = replay(dir, std::string(c.no_mouse ? "nomouse\n" : "") + "pass 5\n");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, std::string(c.message) + "\n") << c.name; // the text, then its line end
    }
}

// A resource name that is a FIFO is no file: refused at once, never waited on.
TEST(Startup, FifoResourceIsMissing) {
    std::string dir = run_dir("startup_fifo");
    std::filesystem::remove(dir + "/start.pal");
    ASSERT_EQ(mkfifo((dir + "/start.pal").c_str(), 0644), 0);
    ReplayRun r = replay(dir, "pass 5\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Sorry... I don't see the file \"START.PAL\"\n");
}

TEST(Startup, RightButtonEndsSilently) {
    std::string dir = run_dir("startup_quit");
    ReplayRun r = replay(dir, "pass 3\nrdown\npass 1\nsnap never.bmp\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The pass with the button down ends the program before the script goes on.
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.bmp"));
}

// The same title with fontconfig made unusable: the font is the program's own.
TEST(Startup, TitleScreen) {
    for (bool fonts : {true, false}) {
        SCOPED_TRACE(fonts ? "fontconfig as installed" : "fontconfig pointing nowhere");
        std::string dir = run_dir(fonts ? "startup_title" : "startup_title_nofontconfig");
        if (!fonts) {
            setenv("FONTCONFIG_FILE", "/nonexistent/fonts.conf", 1);
            setenv("FONTCONFIG_PATH", "/nonexistent", 1);
        }
        ReplayRun r = replay(dir, "pass 1\nsnap title.bmp\n");
        unsetenv("FONTCONFIG_FILE");
        unsetenv("FONTCONFIG_PATH");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        Snap s;
        ASSERT_TRUE(read_snap(dir + "/title.bmp", &s));
        EXPECT_EQ(s.at(0, 0), 250);     // the fill around the picture
        EXPECT_EQ(s.at(67, 700), 83);   // View button, up
        EXPECT_EQ(s.at(957, 730), 120); // Exit button, up
        EXPECT_EQ(s.at(10, 10), 0);     // the pointer's hot spot where the mouse starts
        expect_golden(s, "title", dir);
    }
}

} // namespace
