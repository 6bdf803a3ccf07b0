#include "convert_run.h"

#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// drain: everything left to read from fd, which is then closed.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// reachable_convert: a copy of tavrino-convert in a folder of its own under
// /tmp that every user may enter, so that a run as another user works wherever
// the build tree lies (a clone under /root, mode 700, shuts nobody out). Made
// once; the copy goes when the tests end.
const std::string &reachable_convert() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/tavrino-bin-XXXXXX";
        if (!mkdtemp(tmpl) || chmod(tmpl, 0755) != 0) return std::string();
        std::string dir = tmpl, to = dir + "/tavrino-convert", full = dir + "/tavrino-convert-full";
        std::error_code ec, ec_full;
        std::filesystem::copy_file(TAVRINO_CONVERT, to, ec);
        std::filesystem::copy_file(TAVRINO_CONVERT_FULL, full, ec_full);
        if (ec || ec_full || chmod(to.c_str(), 0755) != 0 || chmod(full.c_str(), 0755) != 0)
            return std::string();
        static const std::string gone = dir;
        std::atexit([] { std::filesystem::remove_all(gone); });
        return to;
    }();
    return path;
}

} // namespace

std::string convert_path = TAVRINO_CONVERT;

Ran run(std::vector<std::string> args, rlim_t fsize, uid_t uid, gid_t gid,
        const std::vector<std::string> &env) {
    const std::string exe = uid ? reachable_convert() : convert_path;
    if (exe.empty()) return {};
    int p[2], e[2];
    if (pipe(p) != 0 || pipe(e) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        dup2(e[1], 2);
        close(p[0]), close(p[1]), close(e[0]), close(e[1]);
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(v);
        for (const std::string &v : env) putenv(const_cast<char *>(v.c_str()));
        alarm(30);
        if (uid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        if (fsize) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{fsize, fsize};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(p[1]), close(e[1]);
    Ran r;
    r.out = drain(p[0]); // both are short, so stderr waits for stdout
    r.err = drain(e[0]);
    int st = 0;
    rusage use{};
    wait4(pid, &st, 0, &use);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.peak_kib = use.ru_maxrss;
    return r;
}

std::vector<std::string> refusing(const std::string &what) {
    if (what.empty()) return ENGLISH;
    return {"LC_ALL=C", "TAVRINO_REFUSE=" + what, std::string("LD_PRELOAD=") + TAVRINO_REFUSE_SHIM,
            // The sanitizers' runtime would rather come first.
            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

void expect_messages(const std::vector<Message> &cases) {
    for (auto &c : cases)
        for (bool ru : {false, true}) {
            SCOPED_TRACE(std::string(c.bg) + " " + c.d + (ru ? " ru" : " en"));
            Ran r = run({c.bg, c.d}, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tavrino-convert: " + (ru ? c.ru : c.en) + "\n");
        }
    EXPECT_FALSE(exists("stereo.bmp"));
}

std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(v.begin(), v.end());
    return v;
}
