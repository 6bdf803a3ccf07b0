// How tavrino-convert writes its file: outputs elsewhere and outputs it cannot
// write, the temporary file beside the output, runs that are killed, a disk
// that fills up, files it may not replace.
#include "convert_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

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
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tavrino-convert: stereo.bmp: write-protected, so it was not replaced\n");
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

// An output that cannot be made: status 6, a message that names it and says
// why in the system's words, and no temporary file left in either folder. (An
// empty name: OutputIsNoFile; names in any script are written: see
// tests/command_line/names.py.)
TEST_F(Convert, OutputThatCannotBeWritten) {
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    struct {
        std::string out, why;
    } cases[] = {
        {"none/x.bmp", ": No such file or directory"},
        {"sub", ": Is a directory"},
        {"sub/", ": Is a directory"},
    };
    for (auto &c : cases) {
        Ran r = run({"-o", c.out, "bg.bmp", "d.bmp"});
        EXPECT_EQ(r.status, 6) << c.out;
        EXPECT_EQ(r.out, "") << c.out;
        EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + c.out + c.why + "\n");
        r = run({"-o", c.out, "bg.bmp", "d.bmp"}, 0, 0, 0, RUSSIAN);
        std::string ru = "tavrino-convert: не могу записать стереограмму в " + c.out;
        if (c.why.empty())
            EXPECT_EQ(r.err, ru + "\n");
        else // the reason in the system's Russian, where it has one
            EXPECT_TRUE(r.err.rfind(ru + ": ", 0) == 0 && r.err.size() > ru.size() + 3) << r.err;
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"bg.bmp", "d.bmp", "sub/"}));
    EXPECT_TRUE(listing("sub").empty());
}

// A folder the user may not write: "Permission denied". Run as nobody when
// the tests run as root, for whom every folder is open.
TEST_F(Convert, ClosedFolderSaysPermissionDenied) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        uid = pw->pw_uid, gid = pw->pw_gid;
        ASSERT_EQ(chmod(".", 0755), 0); // nobody may enter and read, not write
    }
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("ro");
    ASSERT_EQ(chmod("ro", 0555), 0);
    for (std::string out : {"ro/x.bmp", "stereo.bmp"}) {
        if (!uid && out == "stereo.bmp") continue; // the folder is the user's own
        Ran r = run({"-o", out, "bg.bmp", "d.bmp"}, 0, uid, gid);
        EXPECT_EQ(r.status, 6) << out;
        EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + out +
                             ": Permission denied\n");
    }
    EXPECT_TRUE(listing("ro").empty());
    chmod("ro", 0755);
}

// A disk that is full: a tmpfs of one page, mounted in a namespace of the
// run's own, so that nothing outside it sees the mount.
TEST_F(Convert, FullDiskSaysNoSpaceLeft) {
    if (std::system("unshare -rm sh -c 'mkdir t && mount -t tmpfs -o size=4k tmpfs t' "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4)); // 8278 bytes of output, more than the page
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        std::string env;
        for (auto &v : refusing(named ? "tmpfile" : "")) env += "'" + v + "' ";
        std::string cmd = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs t && "
                          "printf BMold >t/out.bmp && env " +
                          env + TAVRINO_CONVERT +
                          " -o t/out.bmp bg.bmp d.bmp 2>err.txt; s=$?; "
                          "ls -A t >list.txt; cat t/out.bmp >out.txt; exit $s'";
        int st = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 6);
        std::string err;
        for (uint8_t c : load("err.txt")) err += char(c);
        EXPECT_EQ(err, "tavrino-convert: cannot write the stereogram to t/out.bmp: No space left "
                       "on device\n");
        EXPECT_EQ(load("list.txt"), (Bytes{'o', 'u', 't', '.', 'b', 'm', 'p', '\n'}));
        EXPECT_EQ(load("out.txt"), earlier);
    }
}

// The output is written in OUTPUT's folder into a file with no name, which
// is named and renamed there only when whole, so a killed run leaves nothing
// and the rename never crosses file systems. Where the system refuses a file
// with no name, or naming it, a named temporary file beside the output
// serves.
TEST_F(Convert, TemporaryFileBesideTheOutput) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
    save("bg.bmp", random_pic(150, 30, 3));
    save("d.bmp", random_pic(90, 30, 4));
    std::filesystem::create_directory("sub");
    struct {
        std::string refused;
        std::vector<std::string> calls; // the calls that make, name and rename it
    } cases[] = {
        {"", {"openat tmpfile", "linkat", "rename"}},
        {"tmpfile", {"openat named", "rename"}},
        {"link", {"openat tmpfile", "openat named", "rename"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.refused);
        std::string cmd;
        for (auto &v : refusing(c.refused)) cmd += v + " ";
        // LeakSanitizer cannot run under ptrace: no leak check in this run.
        cmd = "env " + cmd +
              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0 "
              "strace -qq -o trace.txt -e trace=openat,open,linkat,rename,renameat,renameat2 " +
              TAVRINO_CONVERT + " -o sub/out.bmp bg.bmp d.bmp";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream f("trace.txt");
        std::vector<std::string> calls, lines;
        std::string tmp; // the temporary name, "sub/~stNNNNN.tmp" in quotes
        for (std::string line; std::getline(f, line);) {
            if (line.find("O_TMPFILE") != std::string::npos) {
                EXPECT_NE(line.find("\"sub/\""), std::string::npos) << line;
                calls.push_back("openat tmpfile");
            } else if (line.find("~st") != std::string::npos) {
                size_t at = line.find("\"sub/~st");
                ASSERT_NE(at, std::string::npos) << line;
                std::string name = line.substr(at, line.find('"', at + 1) - at + 1);
                if (tmp.empty()) tmp = name;
                EXPECT_EQ(name, tmp) << line;
                if (line.rfind("openat", 0) == 0) {
                    EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
                    calls.push_back("openat named");
                } else if (line.rfind("linkat", 0) == 0) {
                    calls.push_back("linkat");
                } else {
                    EXPECT_EQ(line.rfind("rename", 0), 0u) << line;
                    EXPECT_NE(line.find("\"sub/out.bmp\""), std::string::npos) << line;
                    calls.push_back("rename");
                }
            } else {
                continue;
            }
            lines.push_back(line);
        }
        EXPECT_EQ(calls, c.calls) << ::testing::PrintToString(lines);
        EXPECT_EQ(listing("sub"), (std::vector<std::string>{"out.bmp"}));
        EXPECT_EQ(load("sub/out.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
        std::filesystem::remove("sub/out.bmp");
    }
}

// spawn: starts argv in the current folder with the locale variables
// cleared and env set, its output thrown away; the child's pid.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(v);
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        std::vector<char *> a;
        for (auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    return pid;
}

// temporaries: the names of the folder's ~st*.tmp files.
std::vector<std::string> temporaries() {
    std::vector<std::string> v;
    for (const std::string &n : listing("."))
        if (n.rfind("~st", 0) == 0) v.push_back(n);
    return v;
}

// Real signals at random moments of a large job: no temporary file stays,
// stereo.bmp is either the earlier file or the whole new one, and SIGINT and
// SIGTERM end the batch tool with status 130 and 143. A SIGKILL between the
// two calls that name the file and rename it can leave it, and the next write
// in the folder removes it. Where the system refuses files with no name, the
// named temporary file goes too on SIGINT and SIGTERM. The window program, on
// the replay back end, killed in its conversion, leaves nothing either.
TEST_F(Convert, KilledRunsLeaveNoTemporaryFile) {
    save("bg.bmp", random_pic(256, 4000, 7));
    save("d.bmp", random_pic(768, 4000, 8));
    for (const char *f : {"start.pal", "start.bgf", "start.hlp"})
        std::filesystem::copy_file(std::string(TAVRINO_DATA) + "/" + f, f);
    std::ofstream("script.txt") << "pass 1\ntype 2\npass 2\ntype bg.bmp\nkey 0x0F09\n"
                                   "type d.bmp\npass 20\nkey 0x1C0D\npass 40\nkey 0x1C0D\npass 2\n";
    // A PNG BACKGROUND: the plain tool hands the job to the full one.
    ASSERT_EQ(std::system("convert bg.bmp bg.png"), 0);
    const std::vector<std::string> convert = {TAVRINO_CONVERT, "bg.bmp", "d.bmp"},
                                   handed = {TAVRINO_CONVERT, "bg.png", "d.bmp"},
                                   replay = {TAVRINO_REPLAY, "script.txt"};
    const Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    struct {
        std::vector<std::string> argv;
        std::string refused;
        int sig;
    } cases[] = {
        {convert, "", SIGKILL},       {convert, "", SIGINT},         {convert, "", SIGTERM},
        {convert, "tmpfile", SIGINT}, {convert, "tmpfile", SIGTERM}, {convert, "link", SIGTERM},
        {handed, "", SIGINT},         {handed, "", SIGTERM},         {replay, "", SIGKILL},
    };
    std::mt19937 random(15);
    for (auto &c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.refused + " " + strsignal(c.sig));
        // One whole run gives the file to expect and the time a run takes,
        // over which the signals are spread.
        std::filesystem::remove("stereo.bmp");
        auto t0 = std::chrono::steady_clock::now();
        int st = 0;
        waitpid(spawn(c.argv, refusing(c.refused)), &st, 0);
        auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        const Bytes want = load("stereo.bmp");
        ASSERT_EQ(want.size(), 1078u + 1024u * 4000u);
        long span = long(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        int ended_by_it = 0, named_when_killed = 0;
        for (int round = 0; round < 25; ++round) {
            save("stereo.bmp", earlier);
            pid_t pid = spawn(c.argv, refusing(c.refused));
            usleep(useconds_t(std::uniform_int_distribution<long>(0, span * 6 / 5)(random)));
            kill(pid, c.sig);
            waitpid(pid, &st, 0);
            if (WIFEXITED(st) && WEXITSTATUS(st) != 0) {
                EXPECT_NE(c.sig, SIGKILL);
                EXPECT_EQ(WEXITSTATUS(st), 128 + c.sig) << round;
            } else if (WIFSIGNALED(st)) { // before the handler was set, or SIGKILL
                EXPECT_EQ(WTERMSIG(st), c.sig) << round;
            }
            ended_by_it += !(WIFEXITED(st) && WEXITSTATUS(st) == 0);
            if (c.sig == SIGKILL && !temporaries().empty()) {
                // Killed in the two calls between naming its file and the
                // rename: the next write in the folder takes the file away.
                ++named_when_killed;
                Bytes now = load("stereo.bmp");
                waitpid(spawn(c.argv, refusing(c.refused)), &st, 0);
                ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
                save("stereo.bmp", now);
            }
            ASSERT_EQ(temporaries(), std::vector<std::string>()) << round;
            Bytes now = load("stereo.bmp");
            ASSERT_TRUE(now == earlier || now == want) << round << " " << now.size();
        }
        EXPECT_GT(ended_by_it, 0) << "no signal came before the end of a run";
        // Two calls are a small part of a run: a file left often means a wide window.
        EXPECT_LE(named_when_killed, 5);
    }
}

// A disk that fills up half way: result 6, the earlier file as it was, no
// temporary file left behind, whether the file had a name meanwhile or not.
// A temporary file a killed writer left goes at the next conversion in its
// folder; one a live writer holds, and files of other names, stay.
TEST_F(Convert, StaleTemporaryFilesGoAtTheNextWrite) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    const Bytes some = {'B', 'M', 'x'};
    for (const char *n :
         {"~st12345.tmp", "~st54321.tmp", "~st1234.tmp", "~stabcde.tmp", "keep.tmp"})
        save(n, some);
    int held = open("~st54321.tmp", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0); // as a writer still at work holds it
    EXPECT_EQ(run({"bg.bmp", "d.bmp"}).status, 0);
    EXPECT_EQ(temporaries(),
              (std::vector<std::string>{"~st1234.tmp", "~st54321.tmp", "~stabcde.tmp"}));
    EXPECT_EQ(load("keep.tmp"), some);
    close(held);
}

TEST_F(Convert, FailedWriteKeepsTheEarlierFile) {
    save("bg.bmp", random_pic(200, 100, 1));
    save("d.bmp", random_pic(300, 100, 2));
    Bytes earlier = {'B', 'M', 'o', 'l', 'd'};
    save("stereo.bmp", earlier);
    for (const char *refused : {"", "tmpfile"})
        for (rlim_t limit :
             {rlim_t(100), rlim_t(1078), rlim_t(20000), rlim_t(1078 + 100 * 500 - 1)}) {
            SCOPED_TRACE(refused);
            Ran r = run({"bg.bmp", "d.bmp"}, limit, 0, 0, refusing(refused));
            EXPECT_EQ(r.status, 6) << limit;
            EXPECT_EQ(
                r.err,
                "tavrino-convert: cannot write the stereogram to stereo.bmp: File too large\n");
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

// The fine mode writes a PNG while it draws the picture: one it cannot
// write, or not whole, fails as any output does, with the same reason, the
// earlier file as it was and no temporary file left, where files with no
// name are made and where they are refused alike.
TEST_F(Convert, FineOutputWrittenWhileDrawnFailsWhole) {
    save("bg.bmp", random_pic(64, 400, 1));
    save("d.bmp", random_pic(400, 400, 2)); // about 128 KiB a band, in five bands
    std::filesystem::create_directory("sub.png");
    const Bytes earlier = {'o', 'l', 'd'};
    struct {
        std::string out;
        rlim_t limit;
        const char *refused, *why;
    } cases[] = {
        {"stereo.png", 100, "", ": File too large"},           // in the first band
        {"stereo.png", 300000, "", ": File too large"},        // two bands in
        {"stereo.png", 300000, "tmpfile", ": File too large"}, // a named file streamed
        {"none/x.png", 0, "", ": No such file or directory"},
        {"sub.png", 0, "", ": Is a directory"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.out + " " + std::to_string(c.limit) + " " + c.refused);
        save("stereo.png", earlier);
        Ran r = run({"--fine", "-o", c.out, "bg.bmp", "d.bmp"}, c.limit, 0, 0, refusing(c.refused));
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.err, "tavrino-convert: cannot write the stereogram to " + c.out + c.why + "\n");
        EXPECT_EQ(load("stereo.png"), earlier);
        EXPECT_EQ(listing("."),
                  (std::vector<std::string>{"bg.bmp", "d.bmp", "stereo.png", "sub.png/"}));
        EXPECT_TRUE(listing("sub.png").empty());
    }
}

} // namespace
