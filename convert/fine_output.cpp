#include "convert/fine_convert.h"

#include <cctype>
#include <cstring>

namespace {

// ends_with: name ends in end (lower case) in any letter case.
bool ends_with(const char *name, const char *end) {
    size_t n = std::strlen(name), m = std::strlen(end);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - m + i])) != end[i]) return false;
    return true;
}

} // namespace

// Apart from the fine renderer: the plain batch tool checks the name before
// handing the job over.
int fine_output_kind(const char *name) {
    return ends_with(name, ".png") ? 1 : ends_with(name, ".bmp") ? 2 : 0;
}
