// CP866, the program's own character set, and its meeting with UTF-8.
#pragma once

#include <cstdint>
#include <string>

// cp866_unicode: the code point shown for each CP866 byte.
extern const uint16_t cp866_unicode[256];

// cp866_to_utf8: converts a zero-terminated CP866 string.
std::string cp866_to_utf8(const char *s);
// utf8_to_cp866: converts UTF-8 to CP866; false when a character has no
// CP866 byte or the text is not valid UTF-8 (out then holds what fitted).
bool utf8_to_cp866(const std::string &s, std::string *out);
// utf8_next: decodes one code point at s[*i], advancing *i; -1 when invalid.
long utf8_next(const std::string &s, size_t *i);
