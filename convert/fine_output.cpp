#include "convert/fine_convert.h"

#include "convert/names.h"

// Apart from the fine renderer: the plain batch tool checks the name before
// handing the job over.
int fine_output_kind(const char *name) {
    return ends_with(name, ".png") ? 1 : ends_with(name, ".bmp") ? 2 : 0;
}
