// File names as the batch tools are given them: UTF-8 on the command line,
// CP866 for the program's files.
#pragma once

#include <string>

// cp866_name: the program's CP866 form of a command-line name; a name CP866
// cannot spell becomes empty, which no file has, so it fails to open.
std::string cp866_name(const char *utf8);
// ends_with: name ends in end (lower case) in any letter case.
bool ends_with(const char *name, const char *end);
