// The row's copies as the old program made them, for the tests and the
// benchmark to hold the tuned ones against.
#pragma once

#include <cstdint>

// plain_shift: the row's copies on the 2048-byte strip, one copy at a time,
// each with its end test.
inline void plain_shift(uint8_t *bac, const uint8_t *ris, int gor, int gor2) {
    int w = gor + gor2, h = w / 2;
    for (int j = gor / 2; j <= gor - 1; ++j) {
        int op = ris[j] / 6;
        for (int r = 0; r <= 5; ++r) {
            int t = h + j + (r + 1) * gor2 - op / 2;
            if (t + op < w + 2 * h) bac[t] = bac[t + op];
        }
    }
    for (int j = gor / 2; j >= 0; --j) {
        int op = ris[j] / 6;
        for (int r = 6; r >= 0; --r) {
            int t = h + j - r * gor2 + op / 2;
            if (t - op > 0) bac[t] = bac[t - op];
        }
    }
}
