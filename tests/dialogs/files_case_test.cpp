// plat_open: exact names first, then a file that differs only in letter case.
#include "harness.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OpenCase : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = run_dir(std::string("dialogs_OpenCase_") + t->name(), false);
        ASSERT_EQ(getcwd(old, sizeof old), old);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old), 0); }
    // content: what a handle reads, "" for -1.
    static std::string content(const char *cp866) {
        int h = plat_open(cp866);
        if (h < 0) return "";
        char b[32] = {};
        long n = plat_read(h, b, sizeof b - 1);
        plat_close(h);
        return std::string(b, size_t(n < 0 ? 0 : n));
    }
    std::string dir;
    char old[4096];
};

TEST_F(OpenCase, Names) {
    write_bytes("Tex.BMP", "mixed");
    write_bytes("tex.bmp", "small");
    write_bytes("DEPTH.BMP", "depth");
    write_bytes("\xd0\x9a\xd0\xbe\xd1\x82.bmp", "cat");        // Кот.bmp
    write_bytes("\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0.bmp", "yo"); // Ёлка.bmp
    mkdir("folder.bmp", 0755);
    struct Case {
        const char *typed; // CP866
        const char *want;
    } cases[] = {
        {"tex.bmp", "small"}, // exact names win
        {"Tex.BMP", "mixed"},
        {"TEX.bmp", "mixed"}, // two candidates: the first in byte order
        {"depth.bmp", "depth"},
        {"Depth.Bmp", "depth"},
        {"\x8a\x8e\x92.BMP", "cat"},    // КОТ.BMP
        {"\xaa\xae\xe2.bmp", "cat"},    // кот.bmp
        {"\xf1\xab\xaa\xa0.bmp", "yo"}, // ёлка.bmp
        {"FOLDER.BMP", ""},             // a folder is no file
        {"folder.bmp", ""},
        {"dept.bmp", ""},
        {"", ""},
        {"./DEPTH.bmp", ""}, // never a path
    };
    for (const Case &c : cases) EXPECT_EQ(content(c.typed), c.want) << c.typed;
}

TEST_F(OpenCase, CreateIsNeverFolded) {
    write_bytes("STEREO.BMP", "old");
    int h = plat_create("stereo.bmp");
    ASSERT_GE(h, 0);
    plat_write(h, "new", 3);
    plat_close(h);
    EXPECT_EQ(read_bytes("STEREO.BMP"), "old");
    EXPECT_EQ(read_bytes("stereo.bmp"), "new");
}

} // namespace
