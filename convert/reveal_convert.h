// tavrino-convert --reveal: the depth hidden in a stereogram, from a file to
// a file, with the batch tool's messages and exit codes.
#pragma once

#include "fine/reveal.h"

#include <cstdint>
#include <vector>

// EXIT_NO_REPEAT: the picture holds no repeat, so no map was written.
constexpr int EXIT_NO_REPEAT = 7;

// RevealJob: one reveal as the command line asked for it; names as the user
// gave them (UTF-8).
struct RevealJob {
    const char *stereogram = nullptr;
    const char *output = nullptr; // null: depth.png
    bool cross_eyed = false;      // made for viewers who cross their eyes
    bool shaded = false;          // a shaded relief instead of the depth map
};

// reveal_convert: runs the job, says on stderr what failed; the exit status:
// 0 written, 6 the stereogram unreadable or the output not written, 7 no
// repeat found.
int reveal_convert(const RevealJob &job);

// reveal_file: reads the stereogram named (UTF-8) into rgb and reveals it into
// r, saying on stderr why not; 0, or the exit status: 6 unreadable, 7 no
// repeat found.
int reveal_file(const char *name, bool cross_eyed, std::vector<uint8_t> *rgb, RevealResult *r);
