// The program: start-up, then the main loop until one of its ways out.
#include "shell/loop.h"
#include "shell/startup.h"

int main() {
    startup();
    main_loop();
    finish();
}
