// Arbitrary bytes as an STL file, ASCII or binary. The corpus holds small
// files of both kinds written by hand.
#include "../model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mesh m;
    check_model(mesh_read_stl(data, size, &m), m);
    return 0;
}
