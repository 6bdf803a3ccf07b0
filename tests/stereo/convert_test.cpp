// tavrino-convert as a user runs it: its file against the plain computation,
// its messages and exit codes, and a write that fails half way.
#include "pictures.h"

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct Ran {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string out;
};

// run: tavrino-convert with args in the current folder; a file size limit in
// bytes when fsize is not 0, with SIGXFSZ ignored so writes fail instead; as
// user uid (group gid) when uid is not 0. A run that hangs is killed at 30 s.
Ran run(std::vector<std::string> args, rlim_t fsize = 0, uid_t uid = 0, gid_t gid = 0) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        close(p[0]), close(p[1]);
        alarm(30);
        if (uid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        if (fsize) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{fsize, fsize};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char *> argv{const_cast<char *>(TAVRINO_CONVERT)};
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(TAVRINO_CONVERT, argv.data());
        _exit(127);
    }
    close(p[1]);
    Ran r;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

using Convert = InFolder;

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
                                           Inputs{255, 900, 333, 900, 2}), // taller than the screen
                         [](const auto &i) {
                             const Inputs &c = i.param;
                             return "bg" + std::to_string(c.bgw) + "x" + std::to_string(c.bgh) +
                                    "_depth" + std::to_string(c.dw) + "x" + std::to_string(c.dh) +
                                    "_extra" + std::to_string(c.extra);
                         });

TEST_F(Convert, NamesAreUtf8) {
    save("фон.bmp", random_pic(140, 10, 1));
    save("глубина.bmp", random_pic(60, 10, 2));
    EXPECT_EQ(run({"фон.bmp", "глубина.bmp"}).status, 0);
    EXPECT_EQ(load("stereo.bmp"), reference(load("фон.bmp"), load("глубина.bmp")).file);
}

TEST_F(Convert, FailuresPrintTheirBoxText) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("narrow.bmp", random_pic(127, 10, 1));
    save("wide.bmp", random_pic(257, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    save("tall.bmp", random_pic(40, 11, 2));
    save("long.bmp", random_pic(895, 10, 2));
    const std::string first = "Нельзя произвести трансформацию,\n";
    const std::string open = "Не могу открыть файл...\n";
    struct {
        const char *bg, *d;
        int status;
        std::string text;
    } cases[] = {
        {"bg.bmp", "long.bmp", 1,
         first +
             "так как сумма горизонтальных\nразмеров исходнго 'объема'\nи BACKGROUNDа превышает "
             "1024...\n"},
        {"bg.bmp", "tall.bmp", 2,
         first + "так как вертикальный размер\nисходного 'объема' больше,\nчем BACKGROUND...\n"},
        {"wide.bmp", "d.bmp", 3,
         first + "так как горизонтальный размер\nBACKGROUNDа превышает 256...\n"},
        {"narrow.bmp", "d.bmp", 4,
         first + "так как горизонтальный размер\nBACKGROUNDа ниже 128...\n"},
        {"none.bmp", "d.bmp", 5, open},
        {"bg.bmp", "none.bmp", 6, open},
    };
    for (auto &c : cases) {
        Ran r = run({c.bg, c.d});
        EXPECT_EQ(r.status, c.status) << c.bg << " " << c.d;
        EXPECT_EQ(r.out, c.text) << c.bg << " " << c.d;
    }
    EXPECT_FALSE(exists("stereo.bmp"));
    Ran r = run({"bg.bmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

// Files refused by the reader: the box text, then the reason in plain words
// naming the file; a FIFO is refused at once, never waited on.
TEST_F(Convert, RefusalsSayWhy) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    Bytes rgb = random_pic(40, 10, 2).bytes();
    rgb[28] = 24;
    save("rgb.bmp", rgb);
    Bytes rle4 = random_pic(140, 10, 2).bytes();
    rle4[30] = 2; // RLE4 in an 8-bit file
    save("rle4.bmp", rle4);
    ASSERT_EQ(mkfifo("pipe.bmp", 0644), 0);
    const std::string open = "Не могу открыть файл...\n";
    struct {
        const char *bg, *d;
        int status;
        std::string why;
    } cases[] = {
        {"bg.bmp", "rgb.bmp", 6,
         "rgb.bmp: 24-bit colour BMP files are not supported; save it with 256 colours (8 bits)\n"},
        {"rgb.bmp", "d.bmp", 5,
         "rgb.bmp: 24-bit colour BMP files are not supported; save it with 256 colours (8 bits)\n"},
        {"rle4.bmp", "d.bmp", 5, "rle4.bmp: this BMP compression is not supported\n"},
        {"pipe.bmp", "d.bmp", 5, ""},
        {"bg.bmp", "pipe.bmp", 6, ""},
    };
    for (auto &c : cases) {
        Ran r = run({c.bg, c.d});
        EXPECT_EQ(r.status, c.status) << c.bg << " " << c.d;
        EXPECT_EQ(r.out, open + c.why) << c.bg << " " << c.d;
    }
    EXPECT_FALSE(exists("stereo.bmp"));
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
        EXPECT_EQ(r.out, "Не могу открыть файл...\nstereo.bmp: write-protected, so it was not "
                         "replaced\n");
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

// A disk that fills up half way: result 6, the earlier file as it was, no
// temporary file left behind.
TEST_F(Convert, FailedWriteKeepsTheEarlierFile) {
    save("bg.bmp", random_pic(200, 100, 1));
    save("d.bmp", random_pic(300, 100, 2));
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    save("stereo.bmp", earlier);
    for (rlim_t limit : {rlim_t(100), rlim_t(1078), rlim_t(20000), rlim_t(1078 + 100 * 500 - 1)}) {
        Ran r = run({"bg.bmp", "d.bmp"}, limit);
        EXPECT_EQ(r.status, 6) << limit;
        EXPECT_EQ(r.out, "Не могу открыть файл...\n");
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

} // namespace
