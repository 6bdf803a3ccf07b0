// Preloaded into the batch tool by the tests, it plays what another process
// or the system may do to a run at its worst moments:
//   TAVRINO_THREADS=N    the first N threads start, no more (EAGAIN), as
//                        under a process limit (ulimit -u);
//   TAVRINO_CUT=NAME:LEN the file NAME is cut to LEN bytes just after the
//                        tool first maps or reads it, as an editor saving
//                        over it would;
//   TAVRINO_SIGNAL=INT|TERM@exec   the signal comes as the plain tool hands
//                        its job over, just before the exec;
//   TAVRINO_SIGNAL=INT|TERM@start  it comes as tavrino-convert-full starts,
//                        before its main.
// Everything else goes to the system unchanged.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> started{0};
std::atomic<bool> cut_done{false};

int signal_asked(const char *when) {
    const char *s = std::getenv("TAVRINO_SIGNAL");
    if (!s) return 0;
    const char *at = std::strchr(s, '@');
    if (!at || std::strcmp(at + 1, when)) return 0;
    return !std::strncmp(s, "INT@", 4) ? SIGINT : !std::strncmp(s, "TERM@", 5) ? SIGTERM : 0;
}

// cut: once, when fd is the file TAVRINO_CUT names, cuts it short.
void cut(int fd) {
    const char *c = std::getenv("TAVRINO_CUT");
    if (!c || cut_done) return;
    const char *colon = std::strrchr(c, ':');
    if (!colon) return;
    std::string name(c, size_t(colon - c));
    char proc[64], path[4096];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(proc, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = 0;
    size_t len = std::strlen(path);
    if (len < name.size() || std::strcmp(path + len - name.size(), name.c_str()) ||
        (len > name.size() && path[len - name.size() - 1] != '/'))
        return;
    cut_done = true;
    if (truncate(path, off_t(std::atol(colon + 1))) != 0) std::abort();
}

__attribute__((constructor)) void at_start() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    const char *base = std::strrchr(self, '/');
    if (int sig = signal_asked("start");
        sig && !std::strcmp(base ? base + 1 : self, "tavrino-convert-full"))
        raise(sig);
}

} // namespace

extern "C" {

int pthread_create(pthread_t *t, const pthread_attr_t *a, void *(*f)(void *), void *arg) {
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (const char *most = std::getenv("TAVRINO_THREADS"))
        if (started.fetch_add(1) >= std::atoi(most)) return EAGAIN;
    return real(t, a, f, arg);
}

ssize_t read(int fd, void *buf, size_t n) {
    cut(fd);
    return ssize_t(syscall(SYS_read, fd, buf, n));
}

void *mmap(void *addr, size_t n, int prot, int flags, int fd, off_t off) {
    long r = syscall(SYS_mmap, addr, n, prot, flags, fd, off);
    if (r == -1) return MAP_FAILED;
    if (fd >= 0) cut(fd);
    return reinterpret_cast<void *>(r);
}
void *mmap64(void *addr, size_t n, int prot, int flags, int fd, off_t off) {
    return mmap(addr, n, prot, flags, fd, off);
}

int execv(const char *path, char *const argv[]) {
    if (int sig = signal_asked("exec")) raise(sig);
    return int(syscall(SYS_execve, path, argv, environ));
}

} // extern "C"
