// The mouse driver and BIOS key queue of the back ends that take their input
// from a host's events (the SDL window, the web page). A back end turns its
// events into positions, button changes, wheel notches and key codes here;
// the program's polls take them off in the order they came. The driver's
// range, ratio and wheel services (plat_mouse_range_x / _y, plat_mouse_ratio,
// plat_mouse_wheel) are defined here for both, and so are the DAC's widening
// to the host's colours and the loop's pace.
#pragma once

#include "platform/video.h"

#include <cstdint>

// host_mx, host_my: the logical pointer position, clamped to the ranges.
extern int host_mx, host_my;

// host_position: moves the position, clamped to the ranges.
void host_position(int x, int y);
// host_button: button bit (1 left, 2 right) went down or up at the position;
// queued, so that a change shorter than a poll is still seen, where it was.
void host_button(int bit, bool down);
// host_wheel: n notches of the wheel, + up (away from the user), - down.
void host_wheel(int n);
// host_mouse_reset: the driver reset: full-screen ranges, nothing queued,
// the position in the middle. The buttons held stay held.
void host_mouse_reset();
// host_mouse_poll: what a poll sees: the oldest queued button change with its
// position, else the position and buttons now.
void host_mouse_poll(int *x, int *y, int *buttons);

// host_key: queues a BIOS key code; dropped when the queue is full, where a
// BIOS beeps.
void host_key(uint16_t code);
// host_key_ready: 1 when a key code is waiting.
int host_key_ready();
// host_key_read: takes the next key code off the queue (0 when none).
uint16_t host_key_read();

// host_take_changes: takes what changed on the screen for a present into r
// (empty when nothing did); a DAC change redoes colours, the DAC as opaque
// 32-bit pixels with each 6-bit component widened to 8 bits (63 becomes 255),
// red at bit red_at, green at 8, blue at blue_at, and makes r the whole screen.
void host_take_changes(DirtyRect *r, uint32_t colours[256], int red_at, int blue_at);

// The loop's pace, on the host's clock in milliseconds. The loop polls the
// mouse once a pass; a back end waits whenever the polls run ahead of
// PASS_HZ. A back end restarts the run after each of its own waits (a key,
// a delay), so that no burst of passes follows one.
constexpr int PRESENT_HZ = 60;   // presents a second at most
constexpr int PASS_HZ = 10000;   // mouse polls (loop passes) a second
constexpr double BEHIND_MS = 50; // a pace debt beyond this is forgiven

// host_pace_restart: a new run of polls from now_ms.
void host_pace_restart(double now_ms);
// host_pace: one poll at now_ms; how long to wait (ms) when the run is at
// least least_ms ahead of PASS_HZ, else 0. A run far behind starts anew.
double host_pace(double now_ms, double least_ms);
// host_pace_owed: the passes the run has time for by now_ms, beyond those it
// has run.
long host_pace_owed(double now_ms);
// host_pace_skip: counts passes the loop skipped (idle) as run.
void host_pace_skip(long passes);
