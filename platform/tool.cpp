// Running the program's helper tools in place of the current process.
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

void plat_exec_tool(const char *name, char **argv) {
    std::fflush(nullptr); // nothing is written before, but a buffer would be lost
    // From the exec until the new program sets its handlers, SIGINT and
    // SIGTERM would end it by the signal itself: held back, they stay
    // pending across the exec, and the new program takes them as it
    // starts (plat_end_on_signals); if no exec succeeds they come here.
    sigset_t s, old;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s, &old);
    struct Restore {
        sigset_t *old;
        ~Restore() { pthread_sigmask(SIG_SETMASK, old, nullptr); }
    } restore{&old};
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
