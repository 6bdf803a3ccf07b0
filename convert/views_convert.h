// tavrino-convert --anaglyph, --pair, --wiggle and --swap: the scene of a
// depth map and a texture, or of a revealed stereogram, shown another way,
// from files to a file, with the batch tool's messages and exit codes.
#pragma once

#include <cstdint>

// ViewKind: what a view job makes.
enum ViewKind {
    VIEW_NONE = 0,
    VIEW_ANAGLYPH, // red and cyan, one picture
    VIEW_PAIR,     // the two eyes' views side by side
    VIEW_WIGGLE,   // the two views in turn, a looping GIF
    VIEW_SWAP,     // a stereogram drawn again for the other way of viewing
};

// ViewJob: one view job as the command line asked for it; names as the user
// gave them (UTF-8).
struct ViewJob {
    int kind = VIEW_NONE;
    const char *background = nullptr; // the texture; none with dots or a stereogram
    const char *depth = nullptr;      // the depth map; none with a stereogram
    const char *stereogram = nullptr; // --reveal's, or --swap's
    const char *output = nullptr;     // null: view_default_name(kind)
    double depth_factor = 1.0 / 3;    // mu, as --depth gives it
    bool dots = false;                // random dots instead of a texture
    uint64_t seed = 1;
    int separation = 0;      // the dots' far separation; 0: as the fine mode takes it
    bool cross_eyed = false; // a cross-eyed pair; a stereogram made for crossed eyes
};

// view_default_name: anaglyph.png, pair.png, wiggle.gif or swapped.png.
const char *view_default_name(int kind);

// views_convert: runs the job, says on stderr what failed; the exit status:
// 0 written, 5 BACKGROUND unreadable, 6 DEPTH or the stereogram unreadable
// or the output not written, 7 no repeat found in the stereogram, 4 its
// repeat narrower than a texture may be (--swap).
int views_convert(const ViewJob &job);
