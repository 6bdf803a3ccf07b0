// What the tools that read every kind of picture (tavrino-convert-full, -film
// and -scene) do alike: they read with the codec libraries, never hand a job
// on for its pictures, and run the reveal and the views themselves.
#include "convert/convert_kinds.h"
#include "convert/reveal_convert.h"
#include "convert/views_convert.h"
#include "pictures/anyread.h"

PictureRead convert_reader(const char *name, Picture *k, const Picture *background) {
    return picture_read_any(name, k, background);
}

void convert_refused(char **) {}

int convert_reveal(const RevealJob &job, char **) {
    return reveal_convert(job);
}

int convert_views(const ViewJob &job, char **) {
    return views_convert(job);
}
