#include "convert/names.h"

#include "platform/cp866.h"

#include <cctype>
#include <cstring>

std::string cp866_name(const char *utf8) {
    std::string s;
    if (!utf8_to_cp866(utf8, &s)) s.clear();
    return s;
}

bool ends_with(const char *name, const char *end) {
    size_t n = std::strlen(name), m = std::strlen(end);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - m + i])) != end[i]) return false;
    return true;
}
