// The stereogram synthesis.
#pragma once

#include "pictures/refusal.h"

// ExitCode: how a conversion ended: algoritm's result, which the window
// program's dialogs tell apart, and the batch tool's exit status in both
// its modes.
enum ExitCode {
    EXIT_WRITTEN = 0,    // the stereogram was written
    EXIT_TOO_WIDE = 1,   // the two widths add up to too much
    EXIT_TOO_TALL = 2,   // the depth map is taller than the BACKGROUND allows
    EXIT_USAGE = 2,      // the batch tool's command line cannot be run
    EXIT_BG_WIDE = 3,    // the BACKGROUND is too wide
    EXIT_BG_NARROW = 4,  // the BACKGROUND is too narrow
    EXIT_BACKGROUND = 5, // the BACKGROUND cannot be used as a picture
    EXIT_DEPTH = 6,      // the depth map cannot be used, or the output not written
};

constexpr int STEREO_OUT_MAX = 4096; // longest output name, its zero included

struct Picture;
// PictureReader: how the synthesis opens its two files: the BACKGROUND
// first (background null), then the depth map, given the BACKGROUND read.
// The window program's is bmp_open, whose rows bmp_rows decodes once the
// sizes have passed; the batch tool reads any picture, and decodes the other
// kinds at once (their rows then are set), unless their sizes already break
// a rule below: then it gives the sizes alone, which the synthesis refuses.
using PictureReader = PictureRead (*)(const char *name, Picture *k, const Picture *background);

// SynthJob: one stereogram to make. Names are CP866.
struct SynthJob {
    const char *background = nullptr;
    const char *depth = nullptr;
    const char *output = "stereo.bmp"; // shorter than STEREO_OUT_MAX
    PictureReader reader = nullptr;    // null: palette BMP files alone, with bmp_open
};

// Found: what a synthesis found of its pictures, for the batch tool's
// messages: the two pictures' sizes (-1 while a file was not read) and the
// depth map's largest index over the rows drawn (-1 until a row was drawn).
struct Found {
    int gor2 = -1, vert2 = -1; // BACKGROUND width and height
    int gor = -1, vert = -1;   // depth-map width and height
    int max_depth = -1;        // the largest depth index
};

// SynthResult: how a synthesis ended, what it found, and why the picture
// it names (BACKGROUND for EXIT_BACKGROUND, else the depth map, or the output
// once a row was drawn) was refused; why.grey when the depth map took its
// grey values as indices.
struct SynthResult {
    ExitCode code = EXIT_WRITTEN;
    Found found;
    PictureRead why;
};

// synth: draws the stereogram of the job's depth map over its BACKGROUND
// centred on the screen and writes it to the job's output.
SynthResult synth(const SynthJob &job);

// algoritm: synth of depth map ishod over BACKGROUND backgrnd, written to
// "stereo.bmp" and read with bmp_open; 0, or a failure code 1 to 6 (ExitCode).
int algoritm(const char *backgrnd, const char *ishod);
