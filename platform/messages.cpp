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
    return dgettext(DOMAIN, msgid);
}
