/*
 * Implements the platform calls over plain globals in fake, which a test sets and inspects while
 * the plat_ functions read, consume or record them. Delays and blocking key waits return at once,
 * so tests run without real pauses; reset puts the state back between tests.
 */
#include "fake_machine.h"

#include "platform/platform.h"

#include <cstdlib>

namespace fake {
std::deque<uint16_t> keys;
std::vector<int> delays;
int key_waits = 0;
int mx = 900, my = 20, buttons = 0;
void reset() {
    keys.clear();
    delays.clear();
    key_waits = 0;
    mx = 900, my = 20, buttons = 0;
}
} // namespace fake

void plat_args(int, char **) {}
int plat_video_open() {
    return 0;
}
void plat_video_close() {}
int plat_mouse_reset() {
    return 0xFFFF;
}
void plat_mouse_range_x(int, int) {}
void plat_mouse_range_y(int, int) {}
void plat_mouse_set_pos(int, int) {}
void plat_mouse_ratio(int, int) {}
void plat_mouse_poll(int *x, int *y, int *b) {
    *x = fake::mx, *y = fake::my, *b = fake::buttons;
}
int plat_key_ready() {
    return !fake::keys.empty();
}
uint16_t plat_key_read() {
    // An empty queue reads as key 0, also for plat_key_wait, since front() needs an element.
    if (fake::keys.empty()) return 0;
    uint16_t k = fake::keys.front();
    fake::keys.pop_front();
    return k;
}
uint16_t plat_key_wait() {
    ++fake::key_waits;
    return plat_key_read();
}
void plat_delay(int ms) {
    fake::delays.push_back(ms);
}
void plat_exit(int status) {
    std::exit(status);
}
