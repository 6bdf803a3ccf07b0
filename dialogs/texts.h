// The texts of failures, apart from the drawing code so that the batch tool
// can print them without the font.
#pragma once

// error_lines: the four CP866 lines of error box code 1 to 5 (null for
// none), or null.
const char *const *error_lines(int code);
// otkaz_text: the English sentence saying why a file was refused, a
// printf format whose one %s is the file name; null for a reason that has
// none (a missing file, a failed write). The batch tool translates it.
const char *otkaz_text(int why);
