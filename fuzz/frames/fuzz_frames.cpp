// Arbitrary bytes as the names a film is made of: a list file of frames
// (motion_list), and each of its lines as an output's name and a numbered
// name (motion_kind, motion_pattern, motion_frame_name).
#include "pictures/motion.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The limit a list is read to: small, so that the cut is reached often.
constexpr int LIMIT = 8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> names;
    bool list = motion_list(text, LIMIT, &names);
    if (list != (text.find('\0') == std::string::npos) || (!list && !names.empty())) std::abort();
    if (names.size() > size_t(LIMIT) + 1) std::abort();
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (names.size() > lines) std::abort();
    for (const std::string &n : names) {
        // A name is one line's words, never empty, never ending in a space.
        if (n.empty() || n.find('\n') != std::string::npos || n.back() == ' ' || n.back() == '\r')
            std::abort();
        if (text.find(n) == std::string::npos) std::abort();
        const char *c = n.c_str();
        MotionKind kind = motion_kind(c);
        if (kind == MOTION_PNGS && !motion_pattern(c)) std::abort();
        if (!motion_pattern(c)) continue;
        // A numbered name gives a different name for each frame, and no
        // '%' but those the pattern doubled.
        std::string a = motion_frame_name(c, 7), b = motion_frame_name(c, 12345);
        if (a == b) std::abort();
        size_t percents = 0, doubled = 0;
        for (char ch : a) percents += ch == '%';
        for (size_t i = 0; i + 1 < n.size(); ++i)
            if (n[i] == '%' && n[i + 1] == '%') ++doubled, ++i;
        if (percents != doubled) std::abort();
    }
    return 0;
}
