// The batch tool's messages in the user's language: GNU gettext behind two
// plain functions. The window program never uses them: its texts are its own.
#pragma once

// N_: marks a message for translation where it is defined; plat_message
// translates it where it is used.
#define N_(s) s

// plat_messages_open: takes the user's locale (LC_ALL, LC_MESSAGES, LANG,
// LANGUAGE) and finds the translations: in the build tree, or installed.
void plat_messages_open();
// plat_message: msgid in the user's language and the locale's character set,
// or msgid itself when there is no translation; the first call opens the
// messages (plat_messages_open) when nothing has yet.
const char *plat_message(const char *msgid);
