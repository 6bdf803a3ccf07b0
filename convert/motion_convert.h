// tavrino-convert --fine with a film: depth maps frame by frame (a numbered
// sequence, a list of files, a video, or one map again and again) rendered
// in parallel and streamed to the film's writer, a few frames in memory at
// a time.
#pragma once

#include "convert/fine_convert.h"
#include "pictures/motion.h"

// motion_job: whether the job makes a film: --frames, or an OUTPUT that
// names one (pictures/motion.h).
inline bool motion_job(const FineJob &job) {
    return job.frames || (job.output && motion_kind(job.output) != MOTION_NONE);
}
// motion_convert: runs the film job, says on stderr what failed; the exit
// status as fine_convert's, with 6 also for frames that do not make a film.
int motion_convert(const FineJob &job);
