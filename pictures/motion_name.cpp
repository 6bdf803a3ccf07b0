// The names of films: which kind a name asks for, numbered frame names and
// the list files that name frames.
// Apart from the writers, so that the plain batch tool, which links no codec
// library, can check a name before it hands the job over.
#include "pictures/motion.h"

#include <cstdio>
#include <cstring>

namespace {

// ends: name ends in tail, in any letter case.
bool ends(const char *name, const char *tail) {
    size_t n = std::strlen(name), t = std::strlen(tail);
    if (n < t) return false;
    for (size_t i = 0; i < t; ++i) {
        char c = name[n - t + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

} // namespace

bool motion_pattern(const char *name) {
    int numbers = 0;
    for (const char *p = name; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char *q = p + 1;
        if (*q == '0' && q[1] >= '1' && q[1] <= '9') q += 2;
        if (*q != 'd') return false;
        ++numbers;
        p = q;
    }
    return numbers == 1;
}

std::string motion_frame_name(const char *pattern, int i) {
    std::string out;
    for (const char *p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        int width = 0;
        if (p[1] == '0') width = p[2] - '0', p += 2;
        ++p; // the 'd'
        char num[32];
        std::snprintf(num, sizeof num, "%0*d", width, i);
        out += num;
    }
    return out;
}

MotionKind motion_kind(const char *name) {
    if (ends(name, ".gif")) return MOTION_GIF;
    if (ends(name, ".webp")) return MOTION_WEBP;
    if (ends(name, ".webm")) return MOTION_WEBM;
    if (ends(name, ".mp4")) return MOTION_MP4;
    if (ends(name, ".png") && motion_pattern(name)) return MOTION_PNGS;
    return MOTION_NONE;
}

bool motion_list(const std::string &text, int limit, std::vector<std::string> *out) {
    std::vector<std::string> &files = *out;
    files.clear();
    if (text.find('\0') != std::string::npos) return false;
    size_t at = 0;
    while (at < text.size() && int(files.size()) <= limit) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t last = end;
        while (last > at && (text[last - 1] == '\r' || text[last - 1] == ' ')) --last;
        if (last > at) files.emplace_back(text, at, last - at);
        at = end + 1;
    }
    return true;
}
