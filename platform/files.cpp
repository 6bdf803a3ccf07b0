// File, directory and console services over POSIX. Names inside the program
// are CP866 bytes; they become UTF-8 here and nowhere else.
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

static std::string console_tail; // the console's text since the line before the last

void plat_console(const char *cp866) {
    std::string s = cp866_to_utf8(cp866);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
    console_tail += s;
    // Keep the last line whole, whether or not its end has come yet.
    size_t end = console_tail.find_last_not_of('\n');
    size_t start = end == std::string::npos ? std::string::npos : console_tail.rfind('\n', end);
    if (start != std::string::npos) console_tail.erase(0, start + 1);
}

std::string console_last_line() {
    size_t end = console_tail.find_last_not_of('\n');
    return end == std::string::npos ? std::string() : console_tail.substr(0, end + 1);
}

static bool as_given = false; // names are the system's own bytes, not CP866

void plat_names_as_given() {
    as_given = true;
}

// host_name: the UTF-8 name for a CP866 name, or the name itself when names
// are taken as given; empty names stay empty.
static std::string host_name(const char *name) {
    return as_given ? std::string(name) : cp866_to_utf8(name);
}

// fold: a CP866 byte in small letters (Latin, Cyrillic, Ё and the other pairs).
static unsigned char fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x80 && c <= 0x8F) return c + 0x20; // А..П to а..п
    if (c >= 0x90 && c <= 0x9F) return c + 0x50; // Р..Я to р..я
    if (c >= 0xF0 && c <= 0xF7) return c | 1;    // Ё, Є, Ї, Ў to their small letters
    return c;
}

// same_folded: two CP866 names that differ at most in letter case.
static bool same_folded(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// open_regular: opens a regular file for reading; -1 for anything else.
// Non-blocking, so that a FIFO (which would wait for a writer) or a device
// is refused at once instead of hanging the program.
static int open_regular(const std::string &n) {
    int h = ::open(n.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (h < 0) return -1;
    struct stat st;
    if (fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) { // a folder is not a picture
        ::close(h);
        return -1;
    }
    return h;
}

// case_match: the host name of the first (sorted) regular file of the current
// folder whose name equals the CP866 name but for letter case; empty if none.
static std::string case_match(const char *name) {
    std::string want = name;
    if (as_given && !utf8_to_cp866(name, &want)) return {}; // not an 8.3 name anyway
    DIR *d = opendir(".");
    if (!d) return {};
    std::vector<std::string> found;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name, c;
        if (!utf8_to_cp866(n, &c) || !same_folded(c, want)) continue;
        struct stat st;
        if (stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(n);
    }
    closedir(d);
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return found.front();
}

int plat_open(const char *name) {
    std::string n = host_name(name);
    if (n.empty()) return -1;
    int h = open_regular(n);
    struct stat st;
    if (h >= 0 || n.find('/') != std::string::npos || lstat(n.c_str(), &st) == 0) return h;
    // Names are typed as on an 8.3 system, where letter case does not count.
    std::string other = case_match(name);
    return other.empty() ? -1 : open_regular(other);
}

int plat_open_resource(const char *name) {
    int h = plat_open(name);
#ifdef TAVRINO_DATA_DIR
    // A folder's own copy wins; the installed one serves every other folder.
    std::string n = host_name(name);
    if (h < 0 && !n.empty() && n.find('/') == std::string::npos)
        h = open_regular(TAVRINO_DATA_DIR "/" + n);
#endif
    return h;
}

int plat_create(const char *name) {
    std::string n = host_name(name);
    if (n.empty()) return -1;
    return ::open(n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long plat_seek(int h, long pos) {
    return long(::lseek(h, off_t(pos), SEEK_SET));
}

long plat_read(int h, void *buf, long n) {
    long done = 0;
    while (done < n) {
        ssize_t r = ::read(h, static_cast<char *>(buf) + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? done : -1;
        if (r == 0) break;
        done += r;
    }
    return done;
}

long plat_write(int h, const void *buf, long n) {
    long done = 0;
    while (done < n) {
        ssize_t r = ::write(h, static_cast<const char *>(buf) + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return done ? done : -1;
        done += r;
    }
    return done;
}

long plat_length(int h) {
    struct stat st;
    if (fstat(h, &st) != 0) return -1;
    return long(st.st_size);
}

int plat_close(int h) {
    return ::close(h) == 0 ? 0 : -1;
}

namespace {

// The temporary file that has a name but has not yet replaced its target:
// the signal handler removes it. Set and cleared with SIGINT and SIGTERM
// held back, so the handler never sees half a name, nor a name that is not ours.
char pending[4096 + 16];
int last_errno = 0; // why the last plat_replace failed; 0 when no system error says

// Holding: SIGINT and SIGTERM wait while a temporary name comes or goes.
struct Holding {
    sigset_t old;
    Holding() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &s, &old);
    }
    ~Holding() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// remember: n is pending. A name too long for the system was never made, so
// every name made fits; one that did not would rather stay than be cut short.
void remember(const std::string &n) {
    if (n.size() >= sizeof pending) return;
    std::memcpy(pending, n.c_str(), n.size() + 1);
}

// temp_name: a fresh 8.3 temporary name in folder dir ("" or ending in '/').
std::string temp_name(const std::string &dir) {
    static unsigned serial = 0;
    unsigned v = (unsigned(getpid()) * 7919u + serial++) % 100000u;
    char n[16];
    std::snprintf(n, sizeof n, "~st%05u.tmp", v);
    return dir + n;
}

// open_unnamed: a file in dir that has no name while it is written, so that
// a killed process leaves nothing; -1 where the system or the file system
// refuses one (the caller then uses a named temporary file).
int open_unnamed(const std::string &dir) {
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    int h = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (h >= 0) flock(h, LOCK_EX); // held until the end: see sweep_stale
    return h;
#else
    (void)dir;
    return -1;
#endif
}

// link_unnamed: gives the unnamed file h a fresh temporary name in dir,
// which is then pending; false when the system cannot (no /proc, no right to
// link by handle).
bool link_unnamed(int h, const std::string &dir, std::string *name) {
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", h);
    for (int tries = 0; tries < 1000; ++tries) {
        std::string n = temp_name(dir);
        Holding hold;
        if (linkat(AT_FDCWD, proc, AT_FDCWD, n.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && linkat(h, "", AT_FDCWD, n.c_str(), AT_EMPTY_PATH) == 0)) {
            remember(n);
            *name = n;
            return true;
        }
        if (errno != EEXIST) return false;
    }
#else
    (void)h, (void)dir, (void)name;
#endif
    return false;
}

// create_named: a new temporary file in dir, made ours by O_EXCL; pending.
int create_named(const std::string &dir, std::string *name) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::string n = temp_name(dir);
        Holding hold;
        int h = ::open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (h >= 0) {
            flock(h, LOCK_EX); // held until the end: see sweep_stale
            remember(n);
            *name = n;
            return h;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// drop: removes the pending temporary file.
void drop(const std::string &name) {
    Holding hold;
    ::unlink(name.c_str());
    pending[0] = 0;
}

// write_parts: the count parts to h, in order, as few calls as the system
// takes; errno tells why when it returns false.
bool write_parts(int h, const PlatPart *parts, int count) {
    constexpr int GATHER = 1024; // the pieces one call takes (IOV_MAX on Linux)
    struct iovec v[GATHER];
    int next = 0;  // the first part not yet written whole
    long into = 0; // bytes of it already written
    for (;;) {
        while (next < count && parts[next].n - into <= 0) into = 0, ++next;
        if (next == count) return true;
        int k = 0;
        for (int i = next; i < count && k < GATHER; ++i, ++k) {
            long skip = i == next ? into : 0;
            v[k].iov_base = const_cast<char *>(static_cast<const char *>(parts[i].p) + skip);
            v[k].iov_len = size_t(parts[i].n - skip);
        }
        ssize_t r = ::writev(h, v, k);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            errno = ENOSPC;
            return false;
        }
        // Past the parts written whole, into the one cut short.
        long left = r;
        while (next < count && left >= parts[next].n - into)
            left -= parts[next].n - into, into = 0, ++next;
        into += left;
    }
}

// ends_now: SIGINT and SIGTERM: the pending temporary file goes, then the
// process, with the status a shell gives a process a signal ended.
extern "C" void ends_now(int sig) {
    if (pending[0]) ::unlink(pending);
    _exit(128 + sig);
}

// sweep_stale: removes from dir the temporary files that no writer holds
// any more. A writer locks its file from the start; one killed (SIGKILL, a
// power cut) between naming its file and renaming it, a window of two calls,
// leaves it behind, and the next write in that folder takes it away.
void sweep_stale(const std::string &dir) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (std::strlen(n) != 12 || std::strncmp(n, "~st", 3) || std::strcmp(n + 8, ".tmp") ||
            !std::all_of(n + 3, n + 8, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string path = dir + n;
        int f = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (f < 0) continue;
        struct stat st;
        if (fstat(f, &st) == 0 && S_ISREG(st.st_mode) && flock(f, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(f);
    }
    closedir(d);
}

// target_check: whether target may be replaced by the file h about to take
// its place: 0 (h then has the old file's permission bits), 2 for a file the
// user may not write (the folder would let a rename do it), -1 for a folder
// and 3 for a FIFO, device or socket, whose nature a rename would change. A file with no write
// bit at all is write-protected for root too, whom the system lets write
// anything: its mode says to keep it, as a read-only file was kept on DOS.
int target_check(const std::string &t, int h) {
    struct stat st;
    if (stat(t.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) {
        last_errno = EISDIR;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return 3;
    if (!(st.st_mode & 0222) || faccessat(AT_FDCWD, t.c_str(), W_OK, AT_EACCESS) != 0) return 2;
    fchmod(h, st.st_mode & 0777); // it keeps its permission bits
    return 0;
}

} // namespace

int plat_replace(const char *target, const void *buf, long n) {
    PlatPart whole{buf, n};
    return plat_replace_parts(target, &whole, 1);
}

int plat_replace_parts(const char *target, const PlatPart *parts, int count) {
    last_errno = 0;
    std::string t = host_name(target);
    if (t.empty()) return -1; // an empty name, or one CP866 cannot spell: no system error
    // Beside its target, so that the rename stays within one file system.
    size_t slash = t.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : t.substr(0, slash + 1);
    std::string name; // the temporary file's name, once it has one
    int h = open_unnamed(dir);
    if (h >= 0) {
        if (!write_parts(h, parts, count)) {
            last_errno = errno;
            ::close(h); // nothing was ever named
            return -1;
        }
        // Everything is decided before the file gets a name, so that it has
        // one only from the link to the rename that follows at once.
        int r = target_check(t, h);
        if (r != 0) {
            ::close(h);
            return r;
        }
        if (!link_unnamed(h, dir, &name)) ::close(h), h = -1;
    }
    bool linked = h >= 0; // the unnamed file, named now
    if (h < 0) {          // no unnamed file here: a named one, removed on any failure
        h = create_named(dir, &name);
        if (h < 0) {
            last_errno = errno;
            return -1;
        }
        if (!write_parts(h, parts, count)) {
            last_errno = errno;
            ::close(h);
            drop(name);
            return -1;
        }
        int r = target_check(t, h);
        if (r != 0) {
            ::close(h);
            drop(name);
            return r;
        }
    }
    // A file that had no name lives on a local file system (the network
    // ones have no unnamed files), whose close reports nothing the writes did
    // not: its rename comes straight after the name, and the close after it,
    // since a close can take as long as the rename and the file has a name
    // meanwhile. Elsewhere a full disk may show only at the close, which then
    // comes first, so that an earlier file survives it.
    if (!linked && ::close(h) != 0) {
        last_errno = errno;
        drop(name);
        return -1;
    }
    Holding hold;
    if (std::rename(name.c_str(), t.c_str()) != 0) {
        last_errno = errno;
        ::unlink(name.c_str());
        if (linked) ::close(h);
        pending[0] = 0;
        return -1;
    }
    pending[0] = 0;
    if (linked) ::close(h);
    sweep_stale(dir);
    return 0;
}

namespace {

// The one file that plat_stream_begin opened: its target, and its temporary
// name once it has one ("" while it has none).
struct Stream {
    int h = -1;
    std::string target, dir, name;
} stream;

} // namespace

int plat_stream_begin(const char *target) {
    last_errno = 0;
    if (stream.h >= 0) return -1;
    std::string t = host_name(target);
    if (t.empty()) return -1;
    size_t slash = t.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : t.substr(0, slash + 1);
    std::string name;
    int h = open_unnamed(dir);
    // An unnamed file cannot be read back by name, but a film's writer seeks
    // in its own handle only, which an unnamed file allows.
    if (h < 0) h = create_named(dir, &name);
    if (h < 0) {
        last_errno = errno;
        return -1;
    }
    stream = Stream{h, t, dir, name};
    return h;
}

int plat_stream_write(int h, const void *buf, long n) {
    if (h < 0 || h != stream.h) return -1;
    long done = 0;
    while (done < n) {
        ssize_t r = ::write(h, static_cast<const char *>(buf) + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            last_errno = r < 0 ? errno : ENOSPC;
            return -1;
        }
        done += r;
    }
    return 0;
}

int plat_stream_end(int h) {
    if (h < 0 || h != stream.h) return -1;
    Stream s = stream;
    stream = Stream{};
    bool linked = s.name.empty();
    int r = target_check(s.target, h);
    if (r != 0) {
        ::close(h);
        if (!linked) drop(s.name);
        return r;
    }
    if (linked && !link_unnamed(h, s.dir, &s.name)) {
        last_errno = errno;
        ::close(h);
        return -1;
    }
    if (!linked && ::close(h) != 0) {
        last_errno = errno;
        drop(s.name);
        return -1;
    }
    Holding hold;
    if (std::rename(s.name.c_str(), s.target.c_str()) != 0) {
        last_errno = errno;
        ::unlink(s.name.c_str());
        if (linked) ::close(h);
        pending[0] = 0;
        return -1;
    }
    pending[0] = 0;
    if (linked) ::close(h);
    sweep_stale(s.dir);
    return 0;
}

void plat_stream_drop(int h) {
    if (h < 0 || h != stream.h) return;
    ::close(h);
    if (!stream.name.empty()) drop(stream.name);
    stream = Stream{};
}

bool plat_error_terminal() {
    return isatty(2) == 1;
}

const char *plat_error() {
    return last_errno ? std::strerror(last_errno) : "";
}

void plat_end_on_signals() {
    struct sigaction a {};
    a.sa_handler = ends_now;
    sigemptyset(&a.sa_mask);
    sigaction(SIGINT, &a, nullptr);
    sigaction(SIGTERM, &a, nullptr);
    // A file size limit (ulimit -f) then fails the write with EFBIG, which is
    // reported like a full disk, instead of ending the process without a word.
    signal(SIGXFSZ, SIG_IGN);
    // A tool that handed its job over held the two back across the exec, so
    // that one sent meanwhile waits for these handlers: it comes now.
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

int plat_same_file(const char *read_name, const char *write_name) {
    int h = plat_open(read_name);
    if (h < 0) return 0;
    struct stat r, w;
    bool same = fstat(h, &r) == 0 && stat(host_name(write_name).c_str(), &w) == 0 &&
                r.st_dev == w.st_dev && r.st_ino == w.st_ino;
    ::close(h);
    return same;
}

int plat_remove(const char *name) {
    return ::unlink(host_name(name).c_str()) == 0 ? 0 : -1;
}

// ends_bmp: the name ends in ".bmp" in any letter case.
static bool ends_bmp(const std::string &s) {
    if (s.size() < 4) return false;
    const char *e = s.c_str() + s.size() - 4;
    return e[0] == '.' && (e[1] | 32) == 'b' && (e[2] | 32) == 'm' && (e[3] | 32) == 'p';
}

void plat_scan_bmp(int (*take)(const char *cp866, void *ctx), void *ctx) {
    DIR *d = opendir(".");
    if (!d) return;
    std::vector<std::string> found;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.empty() || n[0] == '.' || !ends_bmp(n)) continue;
        struct stat st;
        if (stat(n.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string c;
        if (!utf8_to_cp866(n, &c) || c.size() > 12) continue;
        found.push_back(c);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    for (const std::string &c : found)
        if (take(c.c_str(), ctx)) break;
}
