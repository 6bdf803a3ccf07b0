// File names as the batch tools are given them: the system's own bytes,
// passed to the file services as they are (plat_names_as_given).
#pragma once

// ends_with: name ends in end (lower case) in any letter case.
bool ends_with(const char *name, const char *end);
