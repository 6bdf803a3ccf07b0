/*
 * Compares the tail of a name byte by byte, lowering only the name's side before each test.
 */
#include "convert/names.h"

#include <cctype>
#include <cstring>

bool ends_with(const char *name, const char *end) {
    size_t n = std::strlen(name), m = std::strlen(end);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - m + i])) != end[i]) return false;
    return true;
}
