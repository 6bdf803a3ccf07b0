// Interface texts are written in UTF-8 in the source and turned into the
// program's CP866 bytes at compile time; a character CP866 lacks is an error.
#pragma once

#include <cstddef>

template <std::size_t N> struct Cp866 {
    char s[N] = {};
    consteval Cp866(const char8_t (&u)[N]) {
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < N;) {
            unsigned c = u[i];
            unsigned cp;
            if (c < 0x80) {
                cp = c, i += 1;
            } else if ((c >> 5) == 6) {
                cp = (c & 0x1F) << 6 | (unsigned(u[i + 1]) & 0x3F), i += 2;
            } else {
                throw "only ASCII and Cyrillic in interface texts";
            }
            s[o++] = char(byte(cp));
        }
    }
    static consteval unsigned byte(unsigned cp) {
        if (cp < 0x80) return cp;
        if (cp >= 0x410 && cp <= 0x43F) return cp - 0x410 + 0x80; // А..п
        if (cp >= 0x440 && cp <= 0x44F) return cp - 0x440 + 0xE0; // р..я
        if (cp == 0x401) return 0xF0;                             // Ё
        if (cp == 0x451) return 0xF1;                             // ё
        throw "no CP866 byte for this character";
    }
};
