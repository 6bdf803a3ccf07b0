// Preloaded into the batch tool by the tests, it plays a system that lacks
// what the output writing would rather use: with TAVRINO_REFUSE=tmpfile it
// refuses files with no name (O_TMPFILE), as older kernels and some file
// systems do; with TAVRINO_REFUSE=link it refuses to name such a file by its
// handle, as a system without /proc and without the right to link by handle
// does. Everything else goes to the system unchanged.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool refuses(const char *what) {
    const char *r = std::getenv("TAVRINO_REFUSE");
    return r && std::strcmp(r, what) == 0;
}

int opening(int dir, const char *path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && refuses("tmpfile")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(syscall(SYS_openat, dir, path, flags, mode));
}

mode_t mode_of(int flags, va_list a) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(a, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    mode_t m = mode_of(flags, a);
    va_end(a);
    return opening(AT_FDCWD, path, flags, m);
}
int open64(const char *path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    mode_t m = mode_of(flags, a);
    va_end(a);
    return opening(AT_FDCWD, path, flags, m);
}
int openat(int dir, const char *path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    mode_t m = mode_of(flags, a);
    va_end(a);
    return opening(dir, path, flags, m);
}
int openat64(int dir, const char *path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    mode_t m = mode_of(flags, a);
    va_end(a);
    return opening(dir, path, flags, m);
}
int linkat(int olddir, const char *old, int newdir, const char *name, int flags) {
    if (refuses("link") && ((flags & AT_EMPTY_PATH) || !std::strncmp(old, "/proc/self/fd/", 14))) {
        errno = ENOENT;
        return -1;
    }
    return int(syscall(SYS_linkat, olddir, old, newdir, name, flags));
}

} // extern "C"
