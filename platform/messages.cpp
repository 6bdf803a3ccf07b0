#include "platform/messages.h"

#include <clocale>
#include <libintl.h>

namespace {
constexpr const char *DOMAIN = "tavrino"; // the name of the .mo files
} // namespace

void plat_messages_open() {
    std::setlocale(LC_ALL, "");
    bindtextdomain(DOMAIN, TAVRINO_LOCALE_DIR);
}

const char *plat_message(const char *msgid) {
    // The locale is taken at the first message: a run that says nothing
    // reads none of its files.
    static bool opened = false;
    if (!opened) plat_messages_open(), opened = true;
    return dgettext(DOMAIN, msgid);
}
