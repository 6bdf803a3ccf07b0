// What the batch tool checks of a job as it runs it, beyond what the
// synthesis and the fine renderer check: pictures it cannot draw from, and
// an output that would replace an input.
#pragma once

#include "pictures/refusal.h"

struct Picture;

// classic_reader: the classic mode's reader (SynthJob::reader): convert_reader,
// with a depth map of no rows refused as PICTURE_EMPTY, since its stereogram
// would be a file of no rows that common readers refuse.
PictureRead classic_reader(const char *name, Picture *k, const Picture *background);

// output_over_input: when writing out would replace the BACKGROUND bg (null:
// none) or the depth map depth, the very file under any name, says so on
// stderr and returns EXIT_DEPTH, the status of an output that cannot be
// written; else 0. Names as the user gave them (UTF-8).
int output_over_input(const char *out, const char *bg, const char *depth);
