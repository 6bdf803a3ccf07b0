// tavrino-convert --reveal: the depth hidden in a stereogram, from a file to
// a file, with the batch tool's messages and exit codes.
#pragma once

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
