// The back end of the batch tool: no display, no mouse, no keyboard.
#include "platform/platform.h"

#include <cstdlib>

// Answers video and input calls at once with failure, zero or nothing, so no caller ever blocks
// here.
void plat_args(int, char **) {}
int plat_video_open() {
    return 1;
}
void plat_video_close() {}
int plat_mouse_reset() {
    return 0;
}
void plat_mouse_range_x(int, int) {}
void plat_mouse_range_y(int, int) {}
void plat_mouse_set_pos(int, int) {}
void plat_mouse_ratio(int, int) {}
void plat_mouse_poll(int *x, int *y, int *buttons) {
    *x = *y = *buttons = 0;
}
int plat_mouse_wheel() {
    return 0;
}
int plat_key_ready() {
    return 0;
}
uint16_t plat_key_read() {
    return 0;
}
// Returns 0, no key, at once: with no keyboard a real wait would never end.
uint16_t plat_key_wait() {
    return 0;
}
void plat_delay(int) {}
long plat_idle(long) {
    return 0;
}
// std::exit flushes open stdio streams and destroys statics, but not the callers' locals.
void plat_exit(int status) {
    std::exit(status);
}
