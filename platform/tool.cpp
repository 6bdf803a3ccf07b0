// Running the program's helper tools in place of the current process.
#include "platform/platform.h"

#include <cstdio>
#include <string>
#include <unistd.h>

void plat_exec_tool(const char *name, char **argv) {
    std::fflush(nullptr); // nothing is written before, but a buffer would be lost
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        size_t slash = beside.rfind('/');
        if (slash != std::string::npos) {
            beside.resize(slash + 1);
            beside += name;
            execv(beside.c_str(), argv);
        }
    }
#ifdef TAVRINO_LIBEXEC_DIR
    execv((std::string(TAVRINO_LIBEXEC_DIR "/") + name).c_str(), argv);
#endif
}
