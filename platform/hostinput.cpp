// The mouse driver, BIOS key queue and pace of the back ends fed by host events.
#include "platform/hostinput.h"
#include "platform/platform.h"

#include <cstddef>
#include <deque>

namespace {

constexpr size_t KEY_QUEUE = 32;    // key codes kept; more are dropped, as a BIOS beeps
constexpr size_t BUTTON_QUEUE = 64; // button changes kept between polls
constexpr int WHEEL_MAX = 32;       // wheel notches kept; more are dropped

// One state of the buttons as a poll reports it, with where it happened.
struct ButtonState {
    int x, y, bits;
};

int live_bits = 0;                      // buttons down now, as events said
std::deque<ButtonState> button_q;       // changes not yet seen by a poll
int wheel_q = 0;                        // wheel notches not yet taken, + up, - down
int range_x0 = 0, range_x1 = SCR_W - 1; // horizontal range of the position
int range_y0 = 0, range_y1 = SCR_H - 1; // vertical range of the position
std::deque<uint16_t> key_q;             // BIOS key codes waiting
double pace_t0 = 0;                     // start of the current pace run, ms
long pace_n = 0;                        // polls in the current pace run

int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

int host_mx = 0, host_my = 0;

void host_position(int x, int y) {
    host_mx = clampi(x, range_x0, range_x1);
    host_my = clampi(y, range_y0, range_y1);
}

void host_button(int bit, bool down) {
    live_bits = down ? live_bits | bit : live_bits & ~bit;
    if (button_q.size() < BUTTON_QUEUE) button_q.push_back({host_mx, host_my, live_bits});
}

void host_wheel(int n) {
    wheel_q = clampi(wheel_q + n, -WHEEL_MAX, WHEEL_MAX);
}

void host_mouse_reset() {
    range_x0 = 0, range_x1 = SCR_W - 1, range_y0 = 0, range_y1 = SCR_H - 1;
    button_q.clear();
    wheel_q = 0;
    host_position(SCR_W / 2, SCR_H / 2);
}

void host_mouse_poll(int *x, int *y, int *buttons) {
    ButtonState s = {host_mx, host_my, live_bits};
    if (!button_q.empty()) {
        s = button_q.front();
        button_q.pop_front();
    }
    *x = s.x;
    *y = s.y;
    *buttons = s.bits;
}

void host_key(uint16_t code) {
    if (key_q.size() < KEY_QUEUE) key_q.push_back(code);
}

int host_key_ready() {
    return !key_q.empty();
}

uint16_t host_key_read() {
    if (key_q.empty()) return 0;
    uint16_t c = key_q.front();
    key_q.pop_front();
    return c;
}

void host_take_changes(DirtyRect *r, uint32_t colours[256], int red_at, int blue_at) {
    bool palette;
    video_take_dirty(r, &palette);
    if (!palette) return;
    const int at[3] = {red_at, 8, blue_at};
    for (int i = 0; i < 256; ++i) {
        uint32_t c = 0xFF000000u;
        for (int k = 0; k < 3; ++k) c |= uint32_t((dac[i][k] << 2) | (dac[i][k] >> 4)) << at[k];
        colours[i] = c;
    }
    *r = {0, 0, SCR_W - 1, SCR_H - 1};
}

void plat_mouse_range_x(int lo, int hi) {
    range_x0 = lo < hi ? lo : hi, range_x1 = lo < hi ? hi : lo;
    host_position(host_mx, host_my);
}

void plat_mouse_range_y(int lo, int hi) {
    range_y0 = lo < hi ? lo : hi, range_y1 = lo < hi ? hi : lo;
    host_position(host_mx, host_my);
}

void plat_mouse_ratio(int, int) {}

int plat_mouse_wheel() {
    int n = wheel_q > 0 ? 1 : wheel_q < 0 ? -1 : 0;
    wheel_q -= n;
    return n;
}

void host_pace_restart(double now_ms) {
    pace_t0 = now_ms;
    pace_n = 0;
}

double host_pace(double now_ms, double least_ms) {
    double ahead = double(++pace_n) * 1000.0 / PASS_HZ - (now_ms - pace_t0);
    if (ahead >= least_ms) return ahead;
    if (ahead < -BEHIND_MS) host_pace_restart(now_ms);
    return 0;
}

long host_pace_owed(double now_ms) {
    double n = (now_ms - pace_t0) * PASS_HZ / 1000.0;
    return n > double(pace_n) ? long(n - double(pace_n)) : 0L;
}

void host_pace_skip(long passes) {
    pace_n += passes;
}
