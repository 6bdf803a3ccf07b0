// For tests that drive the program's functions in-process on the replay back
// end: more script lines, run as the replay program would run them.
#pragma once

#include <string>

// replay_script: appends script lines (the replay program's commands).
void replay_script(const std::string &text);
// replay_trace: the trace lines written so far ("poll P delay MS", "poll P
// keywait 0xHHHH"), kept whether or not the script names a trace file.
std::string replay_trace();
