#include "convert/job_checks.h"

#include "convert/convert_kinds.h"

PictureRead classic_reader(const char *name, Picture *k, bool background) {
    PictureRead r = convert_reader(name, k, background);
    // A map 0 pixels wide still has its rows, and gives the BACKGROUND alone.
    if (r.why == PICTURE_OK && !background && k->vert == 0)
        return {PICTURE_EMPTY, k->gor, k->vert, r.grey};
    return r;
}
