// tavrino-convert: palette BMP files read here; every other job handed over.
#include "convert/convert_kinds.h"
#include "platform/messages.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

const char FULL_TOOL[] = "tavrino-convert-full";
bool other_kind = false; // a picture was refused that the full tool may read

} // namespace

PictureRead convert_reader(const char *name, Picture *k, const Picture *) {
    Refusal r = bmp_open(name, k);
    // Only a refusal costs the second look at the file's first bytes.
    if (r != PICTURE_OK && r != PICTURE_NOFILE && !bmp_palette_kind(name)) other_kind = true;
    return {r};
}

void convert_refused(char **argv) {
    // Without the full tool the palette BMP reader's refusal stands.
    if (other_kind) plat_exec_tool(FULL_TOOL, argv);
}

int convert_fine(const FineJob &, char **argv) {
    plat_exec_tool(FULL_TOOL, argv);
    std::fputs(plat_message(N_("tavrino-convert: the fine mode needs tavrino-convert-full, which "
                               "is not installed\n")),
               stderr);
    return 127;
}

int convert_reveal(const RevealJob &, char **argv) {
    plat_exec_tool(FULL_TOOL, argv);
    std::fputs(plat_message(N_("tavrino-convert: --reveal needs tavrino-convert-full, which is "
                               "not installed\n")),
               stderr);
    return 127;
}

int convert_views(const ViewJob &, char **argv) {
    plat_exec_tool(FULL_TOOL, argv);
    std::fputs(plat_message(N_("tavrino-convert: --anaglyph, --pair, --wiggle and --swap need "
                               "tavrino-convert-full, which is not installed\n")),
               stderr);
    return 127;
}
