#include "convert/job_checks.h"

#include "platform/cp866.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "convert/convert_kinds.h"
#include "convert/report.h"
#include "stereo/synth.h"

#include <cstdio>
#include <string>

namespace {

const char *const T_OVER_BG = N_("cannot write the stereogram to %1$s: it is the BACKGROUND %2$s, "
                                 "which is left as it was");
const char *const T_OVER_DEPTH = N_("cannot write the stereogram to %1$s: it is the depth map "
                                    "%2$s, which is left as it was");

// is: the file named in (UTF-8) is the one out (UTF-8) would replace; a name
// CP866 cannot spell names no file.
bool is(const char *in, const char *out) {
    std::string i, o;
    return in && utf8_to_cp866(in, &i) && utf8_to_cp866(out, &o) &&
           plat_same_file(i.c_str(), o.c_str());
}

} // namespace

PictureRead classic_reader(const char *name, Picture *k, const Picture *background) {
    PictureRead r = convert_reader(name, k, background);
    // A map 0 pixels wide still has its rows, and gives the BACKGROUND alone.
    if (r.why == PICTURE_OK && background && k->vert == 0)
        return {PICTURE_EMPTY, k->gor, k->vert, r.grey};
    return r;
}

int output_over_input(const char *out, const char *bg, const char *depth) {
    // Checked before anything is read, so that nothing is spent on a job
    // whose end would lose an input.
    bool over_bg = is(bg, out);
    if (!over_bg && !is(depth, out)) return 0;
    std::string said =
        report_format(plat_message(over_bg ? T_OVER_BG : T_OVER_DEPTH), out, over_bg ? bg : depth);
    std::fprintf(stderr, "tavrino-convert: %s\n", said.c_str());
    return EXIT_DEPTH;
}
