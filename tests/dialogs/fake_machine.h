// A back end for in-process tests: keys and the mouse are set by the test,
// waits are recorded, nothing is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace fake {
extern std::deque<uint16_t> keys; // the BIOS key queue
extern std::vector<int> delays;   // every plat_delay, in order
extern int key_waits;             // blocking key reads so far
extern int mx, my, buttons;       // what the next mouse poll reports
void reset();                     // empties the queues and counters
} // namespace fake
