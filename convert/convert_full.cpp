// tavrino-convert-full: every kind of picture, and the fine mode; a film
// goes on to tavrino-convert-film, since the video libraries bring in a font
// library that a still conversion would load for nothing, and a model to
// tavrino-convert-scene, for the libraries that read OBJ and glTF.
#include "convert/convert_kinds.h"
#include "convert/motion_convert.h"
#include "pictures/anyread.h"
#include "platform/messages.h"
#include "platform/platform.h"

#include <cstdio>

PictureRead convert_reader(const char *name, Picture *k, const Picture *background) {
    return picture_read_any(name, k, background);
}

void convert_refused(char **) {}

int convert_fine(const FineJob &job, char **argv) {
    if (job.model) {
        plat_exec_tool("tavrino-convert-scene", argv);
        std::fputs(plat_message(N_("tavrino-convert: models need tavrino-convert-scene, which is "
                                   "not installed\n")),
                   stderr);
        return 127;
    }
    if (!motion_job(job)) return fine_convert(job);
    plat_exec_tool("tavrino-convert-film", argv);
    std::fputs(plat_message(N_("tavrino-convert: films need tavrino-convert-film, which is not "
                               "installed\n")),
               stderr);
    return 127;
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
