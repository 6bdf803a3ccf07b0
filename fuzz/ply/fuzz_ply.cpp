// Arbitrary bytes as a PLY file: ASCII and both binary byte orders, any
// number types, lists of any count type. The corpus holds small files of
// each kind written by hand.
#include "../model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mesh m;
    check_model(mesh_read_ply(data, size, &m), m);
    return 0;
}
