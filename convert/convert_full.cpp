// tavrino-convert-full: every kind of picture, and the fine mode.
#include "pictures/anyread.h"
#include "convert/convert_kinds.h"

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
