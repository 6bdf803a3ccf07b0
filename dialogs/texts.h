// The error box's texts, apart from its drawing code. The batch tool's texts
// are its own (stereo/report.h).
#pragma once

// error_lines: the four CP866 lines of error box code 1 to 5 (null for
// none), or null.
const char *const *error_lines(int code);
