// The smoke test's files: "fixtures DIR" writes the resources and two sample
// pictures; "fixtures check FILE W H" tells whether FILE is an 8-bit BMP of W x H.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "check") == 0) {
        Snap p;
        if (!read_snap(argv[2], &p)) {
            std::printf("%s is not an 8-bit BMP\n", argv[2]);
            return 1;
        }
        if (p.w != std::atoi(argv[3]) || p.h != std::atoi(argv[4])) {
            std::printf("%s is %d x %d\n", argv[2], p.w, p.h);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::printf("usage: fixtures DIR | fixtures check FILE W H\n");
        return 2;
    }
    std::string d = argv[1];
    put_resources(d);
    write_bmp(d + "/tex.bmp", 128, 100, texture_stripes);
    write_bmp(d + "/depth.bmp", 300, 100, depth_square);
    return 0;
}
