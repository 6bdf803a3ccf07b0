// tavrino-convert-full: every kind of picture, and the fine mode.
#include "convert/convert_kinds.h"
#include "pictures/anyread.h"

PictureRead convert_reader(const char *name, Picture *k, bool background) {
    return picture_read_any(name, k, background);
}

void convert_refused(char **) {}

int convert_fine(const FineJob &job, char **) {
    return fine_convert(job);
}

int convert_reveal(const RevealJob &job, char **) {
    return reveal_convert(job);
}

int convert_views(const ViewJob &job, char **) {
    return views_convert(job);
}
