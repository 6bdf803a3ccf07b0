// tavrino-convert-film: the full tool with films: GIF, WebP, WebM, MP4 and
// numbered PNG files, from depth sequences and videos.
#include "convert/convert_kinds.h"
#include "convert/motion_convert.h"

int convert_fine(const FineJob &job, char **) {
    return motion_job(job) ? motion_convert(job) : fine_convert(job);
}
