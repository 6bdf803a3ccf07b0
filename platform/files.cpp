// File, directory and console services over POSIX. Names inside the program
// are CP866 bytes; they become UTF-8 here and nowhere else.
#include "platform/cp866.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void plat_console(const char *cp866) {
    std::string s = cp866_to_utf8(cp866);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

// host_name: the UTF-8 name for a CP866 name; empty names stay empty.
static std::string host_name(const char *name) {
    return cp866_to_utf8(name);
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

int plat_create_temp(const char *beside, char *name, int size) {
    // Beside its target, so that the rename stays within one file system; an
    // 8.3 name, as the program's own names are; O_EXCL makes it ours.
    std::string dir = beside;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    static unsigned serial = 0;
    unsigned base = unsigned(getpid()) * 7919u;
    for (int tries = 0; tries < 1000 && int(dir.size()) + 13 <= size; ++tries) {
        unsigned v = (base + serial++) % 100000u;
        std::snprintf(name, size_t(size), "%s~st%05u.tmp", dir.c_str(), v);
        int h = ::open(host_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (h >= 0) return h;
        if (errno != EEXIST) break;
    }
    if (size > 0) name[0] = 0;
    return -1;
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

const uint8_t *plat_map(int h, long n) {
    if (n <= 0) return nullptr;
    void *p = ::mmap(nullptr, size_t(n), PROT_READ, MAP_PRIVATE, h, 0);
    return p == MAP_FAILED ? nullptr : static_cast<const uint8_t *>(p);
}

void plat_unmap(const uint8_t *p, long n) {
    if (p && n > 0) ::munmap(const_cast<uint8_t *>(p), size_t(n));
}

int plat_close(int h) {
    return ::close(h) == 0 ? 0 : -1;
}

int plat_rename(const char *from, const char *to) {
    std::string f = host_name(from), t = host_name(to);
    struct stat st;
    if (stat(t.c_str(), &st) == 0) {
        // The rename would replace a folder, FIFO or device, or a file the
        // user may not write (the folder lets it), and change what it is.
        if (!S_ISREG(st.st_mode)) return -1;
        if (faccessat(AT_FDCWD, t.c_str(), W_OK, AT_EACCESS) != 0) return 2;
        chmod(f.c_str(), st.st_mode & 0777); // it keeps its permission bits
    }
    return std::rename(f.c_str(), t.c_str()) == 0 ? 0 : -1;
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
