// tavrino-convert-film: the full tool with films: GIF, WebP, WebM, MP4 and
// numbered PNG files, from depth sequences and videos.
#include "convert/convert_kinds.h"
#include "convert/motion_convert.h"
#include "convert/reveal_convert.h"
#include "convert/views_convert.h"
#include "pictures/anyread.h"

PictureRead convert_reader(const char *name, Picture *k, const Picture *background) {
    return picture_read_any(name, k, background);
}

void convert_refused(char **) {}

int convert_fine(const FineJob &job, char **) {
    return motion_job(job) ? motion_convert(job) : fine_convert(job);
}

int convert_reveal(const RevealJob &job, char **) {
    return reveal_convert(job);
}

int convert_views(const ViewJob &job, char **) {
    return views_convert(job);
}

int convert_model(const std::string &, const uint8_t *, size_t, const SceneFiles &, Mesh *out) {
    *out = Mesh();
    return SCENE_NOT_MODEL;
}
