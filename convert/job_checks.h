// What the batch tool checks of a job as it runs it, beyond what the
// synthesis and the fine renderer check: pictures it cannot draw from.
#pragma once

#include "pictures/refusal.h"

struct Picture;

// classic_reader: the classic mode's reader (SynthJob::reader): convert_reader,
// with a depth map of no rows refused as PICTURE_EMPTY, since its stereogram
// would be a file of no rows that common readers refuse.
PictureRead classic_reader(const char *name, Picture *k, bool background);
