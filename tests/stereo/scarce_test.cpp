// tavrino-convert when the system or another program works against it: no
// thread or no memory to spare, a file size limit, a file cut short while it
// is read, a signal while it hands its job over. Each run ends with an exit
// status and a message, never by a signal, and leaves no output or
// temporary file behind unless it succeeded.
#include "pictures.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

namespace {

struct Ran {
    int status = -1; // exit code; -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::string err;
};

// Limit: a resource limit the run starts under (none when resource < 0).
struct Limit {
    int resource = -1;
    rlim_t value = 0;
};

std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// run: tavrino-convert with args, the English locale and env added, under
// limit, with every signal's disposition the default (as a shell leaves
// it). A run that hangs is killed at 60 s.
Ran run(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
        Limit limit = {}) {
    int e[2];
    if (pipe(e) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(e[1], 2);
        close(e[0]), close(e[1]);
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(v);
        putenv(const_cast<char *>("LC_ALL=C"));
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        for (int s : {SIGINT, SIGTERM, SIGXFSZ, SIGBUS}) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        alarm(60);
        if (limit.resource >= 0) {
            rlimit r{limit.value, limit.value};
            if (setrlimit(limit.resource, &r) != 0) _exit(125);
        }
        std::vector<char *> argv{const_cast<char *>(TAVRINO_CONVERT)};
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVRINO_CONVERT, argv.data());
        _exit(127);
    }
    close(e[1]);
    Ran r;
    r.err = drain(e[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return r;
}

// shim: the environment that preloads scarce_shim.cpp with what.
std::vector<std::string> shim(const std::string &what) {
    return {what, std::string("LD_PRELOAD=") + TAVRINO_SCARCE_SHIM,
            // The sanitizers' runtime would rather come first.
            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

// names: the folder's entries, sorted.
std::vector<std::string> names() {
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator("."))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// pgm: a grey PGM file of w x h pixels, value f(x, y).
Bytes pgm(int w, int h, const std::function<int(int, int)> &f) {
    std::string head = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    Bytes b(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.push_back(uint8_t(f(x, y)));
    return b;
}

// ppm: a random colour PPM file of w x h pixels.
Bytes ppm(int w, int h, unsigned seed) {
    std::string head = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    Bytes b(head.begin(), head.end());
    std::mt19937 g(seed);
    for (int i = 0; i < w * h * 3; ++i) b.push_back(uint8_t(g()));
    return b;
}

int cpus() {
    cpu_set_t s;
    return sched_getaffinity(0, sizeof s, &s) == 0 ? CPU_COUNT(&s) : 1;
}

using Scarce = InFolder;

// A fine job drawn by fewer threads than asked for, where the system starts
// no more, down to the calling thread alone: the same picture.
TEST_F(Scarce, FineDrawsWithTheThreadsThatStart) {
    if (cpus() < 2) GTEST_SKIP() << "one processor: the tool starts no thread";
    save("t.ppm", ppm(64, 40, 1));
    save("d.pgm", pgm(300, 400, [](int x, int y) { return (x * y / 50) & 255; }));
    ASSERT_EQ(run({"--fine", "-o", "want.png", "t.ppm", "d.pgm"}).status, 0);
    Bytes want = load("want.png");
    for (int threads : {0, 1, 2}) {
        SCOPED_TRACE(threads);
        Ran r = run({"--fine", "-o", "out.png", "t.ppm", "d.pgm"},
                    shim("TAVRINO_THREADS=" + std::to_string(threads)));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(load("out.png"), want);
    }
}

// Under a memory limit a fine job either makes its picture, the same as
// without one, or says that memory is short, with the memory status, and
// leaves nothing behind; never an abort.
TEST_F(Scarce, FineUnderAMemoryLimitSucceedsOrSaysSo) {
#ifdef UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    save("t.ppm", ppm(256, 64, 2));
    save("d.pgm", pgm(2400, 2400, [](int x, int y) { return (x * y / 40) & 255; }));
    ASSERT_EQ(run({"--fine", "-o", "want.png", "t.ppm", "d.pgm"}).status, 0);
    Bytes want = load("want.png");
    std::filesystem::rename("want.png", "want.keep");
    const std::vector<std::string> inputs = names();
    int made = 0, short_of_memory = 0;
    for (rlim_t mib : {12, 16, 24, 32, 48, 64, 100, 200, 350, 500}) {
        SCOPED_TRACE(mib);
        Ran r =
            run({"--fine", "-o", "out.png", "t.ppm", "d.pgm"}, {}, {RLIMIT_AS, mib * 1024 * 1024});
        EXPECT_EQ(r.signal, 0);
        if (r.status == 0) {
            ++made;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(load("out.png"), want);
            std::filesystem::remove("out.png");
        } else if (r.status != 127) { // 127: too little to load the program at all
            ++short_of_memory;
            // The output, or one of the pictures it is made from.
            const std::string memory = ": not enough memory for the picture\n";
            const std::vector<std::pair<int, std::string>> said = {
                {6, "tavrino-convert: out.png" + memory},
                {6, "tavrino-convert: d.pgm (the depth map)" + memory},
                {5, "tavrino-convert: t.ppm (the BACKGROUND)" + memory},
            };
            EXPECT_NE(std::find(said.begin(), said.end(), std::make_pair(r.status, r.err)),
                      said.end())
                << r.status << " " << r.err;
            EXPECT_EQ(names(), inputs);
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(short_of_memory, 0);
}

// A file size limit (ulimit -f) fails the write like a full disk, with the
// system's words, and the earlier output stays as it was: in either mode,
// with a file that has no name while it is written or a named one.
TEST_F(Scarce, FileSizeLimitSaysFileTooLarge) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    save("t.ppm", ppm(64, 30, 5));
    save("d.pgm", pgm(90, 30, [](int x, int y) { return x * y; }));
    const Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-o", "out.bmp", "bg.bmp", "d.bmp"}, "out.bmp"},
        {{"-o", "out.bmp", "bg.bmp", "d.pgm"}, "out.bmp"}, // handed over
        {{"--fine", "-o", "out.png", "t.ppm", "d.pgm"}, "out.png"},
        {{"--fine", "-o", "out.bmp", "t.ppm", "d.pgm"}, "out.bmp"},
    };
    for (auto &c : cases)
        for (bool named : {false, true}) {
            SCOPED_TRACE(c.args[3] + " " + c.out + (named ? " named" : ""));
            save(c.out, earlier);
            const std::vector<std::string> before = names();
            std::vector<std::string> env;
            if (named)
                env = {"TAVRINO_REFUSE=tmpfile", std::string("LD_PRELOAD=") + TAVRINO_REFUSE_SHIM,
                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
            Ran r = run(c.args, env, {RLIMIT_FSIZE, 1000});
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + c.out +
                                 ": File too large\n");
            EXPECT_EQ(load(c.out), earlier);
            EXPECT_EQ(names(), before);
            std::filesystem::remove(c.out);
        }
}

// A file cut short by another program while the tool reads it is read as
// the shorter file it became: the run ends as a run on that file ends, with
// its status, message and output, never by SIGBUS.
TEST_F(Scarce, FileCutWhileReadIsReadShort) {
    save("bg.bmp", random_pic(150, 300, 6));
    save("d.bmp", random_pic(90, 300, 7));
    save("t.ppm", ppm(64, 300, 8));
    save("d.pgm", pgm(90, 300, [](int x, int y) { return x + y; }));
    struct {
        std::vector<std::string> args; // the file cut is the last but one or the last
        std::string cut;
        long len;
    } cases[] = {
        {{"bg.bmp", "d.bmp"}, "bg.bmp", 0},
        {{"bg.bmp", "d.bmp"}, "bg.bmp", 1078 + 152 * 100},
        {{"bg.bmp", "d.bmp"}, "d.bmp", 60},
        {{"bg.bmp", "d.bmp"}, "d.bmp", 1078 + 92 * 150},
        {{"--fine", "-o", "stereo.png", "t.ppm", "d.pgm"}, "d.pgm", 5000},
        {{"--fine", "-o", "stereo.png", "t.ppm", "d.pgm"}, "t.ppm", 20},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.cut + " to " + std::to_string(c.len));
        const Bytes whole = load(c.cut);
        std::string out = c.args[0] == "--fine" ? "stereo.png" : "stereo.bmp";
        // What the file cut beforehand gives.
        std::filesystem::resize_file(c.cut, uintmax_t(c.len));
        Ran want = run(c.args);
        Bytes want_out = exists(out) ? load(out) : Bytes();
        std::filesystem::remove(out);
        save(c.cut, whole);
        Ran r = run(c.args, shim("TAVRINO_CUT=" + c.cut + ":" + std::to_string(c.len)));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, want.status);
        EXPECT_EQ(r.err, want.err);
        EXPECT_EQ(exists(out) ? load(out) : Bytes(), want_out);
        EXPECT_EQ(std::filesystem::file_size(c.cut), uintmax_t(c.len)); // it was cut
        std::filesystem::remove(out);
        save(c.cut, whole);
    }
}

// SIGINT or SIGTERM as the plain tool hands its job to tavrino-convert-full,
// just before the exec or as the full tool starts: the run ends with 130 or
// 143, says nothing and leaves nothing.
TEST_F(Scarce, SignalDuringTheHandOverEndsWithItsStatus) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.pgm", pgm(90, 30, [](int x, int y) { return x * y; }));
    save("t.ppm", ppm(64, 30, 5));
    const std::vector<std::string> before = names();
    for (auto args : {std::vector<std::string>{"bg.bmp", "d.pgm"},
                      std::vector<std::string>{"--fine", "t.ppm", "d.pgm"}})
        for (const char *sig : {"INT", "TERM"})
            for (const char *when : {"exec", "start"}) {
                SCOPED_TRACE(args[0] + " " + sig + "@" + when);
                Ran r = run(args, shim(std::string("TAVRINO_SIGNAL=") + sig + "@" + when));
                EXPECT_EQ(r.signal, 0);
                EXPECT_EQ(r.status, sig[0] == 'I' ? 130 : 143);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(names(), before);
            }
}

} // namespace
