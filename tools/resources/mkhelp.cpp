// mkhelp: makes the help text "start.hlp" from its UTF-8 source.
// Usage: tavrino-mkhelp help.txt start.hlp
//
// Source: one help line per source line, written as it is shown (UTF-8,
// characters of CP866 only); a line starting with "@@" ends a page (the rest
// of it is a remark); a line starting with "//" is a remark and is dropped.
// Output: CP866 bytes, each line ended by 0x0C and each page by 0x0B, with no
// carriage returns or line feeds. Refused: a page count other than seven, a
// page of more than 21 lines, more than 6300 bytes, tabs or control characters.
#include "palette.h"
#include "platform/cp866.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int PAGES = 7;       // the help viewer shows pages 0 to 6
constexpr int LINES = 21;      // lines 0 to 20 fit the page area
constexpr size_t BYTES = 6300; // the program's help buffer
constexpr char END_PAGE = 0x0B, END_LINE = 0x0C;

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s help.txt start.hlp\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> out;
    std::string text, cp;
    int pages = 0, lines = 0;
    auto fail = [&](int line, const char *what) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], line, what);
        return 1;
    };
    int n = 0;
    for (; std::getline(in, text); ++n) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.rfind("//", 0) == 0) continue;
        if (text.rfind("@@", 0) == 0) {
            out.push_back(END_PAGE);
            ++pages;
            lines = 0;
            continue;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!utf8_to_cp866(text, &cp)) return fail(n + 1, "a character that CP866 does not have");
        for (unsigned char c : cp)
            if (c < 0x20 || c == 0x7F) return fail(n + 1, "a tab or control character");
        if (++lines > LINES) return fail(n + 1, "more than 21 lines on the page");
        out.insert(out.end(), cp.begin(), cp.end());
        out.push_back(END_LINE);
    }
    if (lines > 0) return fail(n, "the last page has no page mark");
    if (pages != PAGES) return fail(n, "the help text must have seven pages");
    if (out.size() > BYTES) return fail(n, "longer than 6300 bytes");
    std::string err;
    if (!write_file(argv[2], out, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    return 0;
}
