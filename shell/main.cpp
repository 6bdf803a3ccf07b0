// The program: start-up, then the main loop until one of its ways out.
#include "platform/platform.h"
#include "shell/loop.h"
#include "shell/startup.h"

int main(int argc, char **argv) {
    plat_args(argc, argv);
    startup();
    main_loop();
    finish();
}
