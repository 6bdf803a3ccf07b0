// tavrino-convert as a user runs it: its file against the plain computation,
// its messages and exit codes, and a write that fails half way.
#include "pictures.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

struct Ran {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string out, err;
};

// drain: everything left to read from fd, which is then closed.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// run: tavrino-convert with args in the current folder; a file size limit in
// bytes when fsize is not 0, with SIGXFSZ ignored so writes fail instead.
Ran run(std::vector<std::string> args, rlim_t fsize = 0) {
    int p[2], e[2];
    if (pipe(p) != 0 || pipe(e) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        dup2(e[1], 2);
        close(p[0]), close(p[1]), close(e[0]), close(e[1]);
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
    close(p[1]), close(e[1]);
    Ran r;
    r.out = drain(p[0]); // both are short, so stderr waits for stdout
    r.err = drain(e[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

using Convert = InFolder;

// listing: the names of a folder's entries, sorted, with the folder's own
// entries marked by a trailing slash.
std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(v.begin(), v.end());
    return v;
}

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
                                           Inputs{163, 40, 0, 40, 0},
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

const std::string usage = "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n";

// A command line that cannot be run: status 2, the reason and the usage on
// stderr, nothing on stdout and no file written.
TEST_F(Convert, WrongCommandLinesPrintTheUsage) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{}, "missing BACKGROUND and DEPTH"},
        {{"bg.bmp"}, "missing DEPTH"},
        {{"-o", "x.bmp", "bg.bmp"}, "missing DEPTH"},
        {{"bg.bmp", "d.bmp", "d.bmp"}, "too many arguments: d.bmp"},
        {{"-x", "bg.bmp", "d.bmp"}, "unknown option: -x"},
        {{"bg.bmp", "d.bmp", "--output=x.bmp"}, "unknown option: --output=x.bmp"},
        {{"--help=1"}, "unknown option: --help=1"},
        {{"-h"}, "unknown option: -h"},
        {{"bg.bmp", "d.bmp", "-o"}, "option requires an argument: -o"},
    };
    for (auto &c : cases) {
        std::string line;
        for (auto &a : c.args) line += " " + a;
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(r.err, "tavrino-convert: " + c.why + "\n" + usage +
                             "Try 'tavrino-convert --help' for more information.\n")
            << line;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp"}));
}

TEST_F(Convert, HelpAndVersion) {
    Ran r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
    for (const char *line : {"  -o OUTPUT   write OUTPUT instead of ./stereo.bmp\n",
                             "Sizes: BACKGROUND is 128 to 256 pixels wide", "Exit status:\n",
                             "  0  the stereogram was written\n",
                             "  1  the widths of BACKGROUND and DEPTH add up to more than 1024\n",
                             "  2  DEPTH is taller than BACKGROUND; also a wrong option",
                             "  3  BACKGROUND is wider than 256 pixels\n",
                             "  4  BACKGROUND is narrower than 128 pixels\n",
                             "  5  BACKGROUND cannot be opened", "  6  DEPTH cannot be opened"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // Help wins wherever it stands, and the files are not touched.
    EXPECT_EQ(run({"bg.bmp", "--help", "d.bmp"}).out, r.out);
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tavrino-convert 2.5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(listing(".").empty());
}

// -o in each spelling, before or after the names, and names after "--" that
// look like options: the file lands there and nowhere else.
TEST_F(Convert, OutputElsewhere) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("-d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    Bytes want = reference(load("bg.bmp"), load("-d.bmp")).file;
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-o", "sub/a.bmp", "bg.bmp", "--", "-d.bmp"}, "sub/a.bmp"},
        {{"-osub/b.bmp", "bg.bmp", "--", "-d.bmp"}, "sub/b.bmp"},
        {{"bg.bmp", "-o", "c.bmp", "--", "-d.bmp"}, "c.bmp"},
        {{"-o", dir.string() + "/sub/ф.bmp", "--", "bg.bmp", "-d.bmp"}, "sub/ф.bmp"},
        {{"-o", "sub/a.bmp", "--", "bg.bmp", "-d.bmp"}, "sub/a.bmp"}, // over an earlier one
    };
    for (auto &c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.out;
        EXPECT_EQ(r.out + r.err, "") << c.out;
        EXPECT_EQ(load(c.out), want) << c.out;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"-d.bmp", "bg.bmp", "c.bmp", "sub/"}));
    EXPECT_EQ(listing("sub"), (std::vector<std::string>{"a.bmp", "b.bmp", "ф.bmp"}));
}

// An output that cannot be made: status 6 with the open failure's text, and
// no temporary file left in either folder.
TEST_F(Convert, OutputThatCannotBeWritten) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    for (std::string out : {"none/x.bmp", "sub", "sub/", "", "sub/中.bmp"}) {
        Ran r = run({"-o", out, "bg.bmp", "d.bmp"});
        EXPECT_EQ(r.status, 6) << out;
        EXPECT_EQ(r.out, "Не могу открыть файл...\n") << out;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp", "sub/"}));
    EXPECT_TRUE(listing("sub").empty());
}

// The temporary file is made in OUTPUT's folder and renamed there, so the
// rename never crosses file systems and a failure leaves the target alone.
TEST_F(Convert, TemporaryFileBesideTheOutput) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    // LeakSanitizer cannot run under ptrace: no leak check in this run.
    std::string cmd =
        std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o "
                    "trace.txt -e trace=openat,rename,renameat,renameat2 ") +
        TAVRINO_CONVERT + " -o sub/out.bmp bg.bmp d.bmp";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Every line of the trace that names a temporary file: its creation and
    // its rename, both in sub/.
    std::ifstream f("trace.txt");
    std::vector<std::string> temps;
    for (std::string line; std::getline(f, line);)
        if (line.find("~st") != std::string::npos) temps.push_back(line);
    ASSERT_EQ(temps.size(), 2u) << ::testing::PrintToString(temps);
    size_t at = temps[0].find("\"sub/~st");
    ASSERT_NE(at, std::string::npos) << temps[0];
    std::string tmp = temps[0].substr(at, temps[0].find('"', at + 1) - at + 1);
    EXPECT_NE(temps[0].find("O_EXCL"), std::string::npos) << temps[0];
    EXPECT_EQ(temps[1].rfind("rename", 0), 0u) << temps[1];
    EXPECT_NE(temps[1].find(tmp), std::string::npos) << temps[1];
    EXPECT_NE(temps[1].find("\"sub/out.bmp\""), std::string::npos) << temps[1];
    EXPECT_EQ(listing("sub"), (std::vector<std::string>{"out.bmp"}));
    EXPECT_EQ(load("sub/out.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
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
