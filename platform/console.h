// What the console was told last, for a back end that can show it in a box
// when no terminal is there to read it (a program started from a menu).
#pragma once

#include <string>

// console_last_line: the last line written with plat_console, UTF-8, without
// its line end; empty when nothing was written.
std::string console_last_line();
