// The web back end: a canvas on a page shows the screen, the page's mouse and
// key events feed the mouse driver and the BIOS queue, and the loop's pace and
// waits give the page its turn through ASYNCIFY. The page side of it is
// web/machine.js.
#include "platform/cp866.h"
#include "platform/hostinput.h"
#include "platform/platform.h"
#include "platform/video.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int TEXT_MAX = 64; // bytes of a key's code or key name from the page

// Modifier bits of a key event, as the page sends them.
constexpr int MOD_CTRL = 1, MOD_ALT = 2, MOD_SHIFT = 4, MOD_ALTGR = 8, MOD_REPEAT = 16;
// What a key-down was to the program, for the page: taken (the page's own
// meaning of the key is cancelled), and the full-screen key.
constexpr int KEY_TAKEN = 1, KEY_FULLSCREEN = 2;

uint32_t rgba[SCR_H * SCR_W]; // the screen as canvas pixels, R G B A in memory
uint32_t colours[256];        // the DAC as canvas pixels
bool shown = false;           // the canvas is the program's
bool ready_told = false;      // the page has heard that the first screen is up
bool key_waiting = false;     // the program waits for one key (a picture is shown)
double last_present = 0;      // page time of the last present, ms
char event_text[2][TEXT_MAX]; // a key event's code and key, UTF-8, written by the page

// A page key (KeyboardEvent.code) and its PC set-1 scan code.
struct Scan {
    const char *code;
    uint8_t scan;
};
constexpr Scan SCANS[] = {
    {"Enter", 0x1C},
    {"Escape", 0x01},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"Space", 0x39},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Backslash", 0x2B},
    {"IntlBackslash", 0x56},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"Home", 0x47},
    {"ArrowUp", 0x48},
    {"PageUp", 0x49},
    {"ArrowLeft", 0x4B},
    {"ArrowRight", 0x4D},
    {"End", 0x4F},
    {"ArrowDown", 0x50},
    {"PageDown", 0x51},
    {"Insert", 0x52},
    {"Delete", 0x53},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"NumpadMultiply", 0x37},
    {"NumpadDivide", 0x35},
    {"NumpadEnter", 0x1C},
};

// Page keys that never type a character: their code is all scan code.
const char *const EDITING[] = {"Insert",   "Delete",  "Home",      "End",       "PageUp",
                               "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"};

// scan_code: the set-1 scan code of a page key, 0 when it has none. F11 and
// F12 stay the browser's (full screen, developer tools).
int scan_code(const std::string &c) {
    if (c.size() == 4 && c.compare(0, 3, "Key") == 0 && c[3] >= 'A' && c[3] <= 'Z') {
        static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[c[3] - 'A'];
    }
    if (c.size() == 6 && c.compare(0, 5, "Digit") == 0 && c[5] >= '0' && c[5] <= '9')
        return c[5] == '0' ? 0x0B : 0x02 + (c[5] - '1');
    if (c.size() >= 2 && c[0] == 'F' && c[1] >= '1' && c[1] <= '9') {
        int n = std::atoi(c.c_str() + 1);
        if (n >= 1 && n <= 10 && c.size() <= 3) return 0x3B + n - 1;
        return 0;
    }
    for (const Scan &s : SCANS)
        if (c == s.code) return s.scan;
    return 0;
}

// ASCII_SCANS: the set-1 scan code of the US key that types each character
// from 0x20 to 0x7E, for text that comes with no key (a phone's keyboard).
constexpr uint8_t ASCII_SCANS[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};

bool is_editing_key(const std::string &c) {
    if (c.size() >= 2 && c[0] == 'F' && c[1] >= '1' && c[1] <= '9') return true;
    for (const char *e : EDITING)
        if (c == e) return true;
    return false;
}

// key_char: the CP866 byte of a page key's character; -1 when the key names
// no single character or the code page lacks it.
int key_char(const std::string &key) {
    size_t i = 0;
    if (utf8_next(key, &i) < 0 || i != key.size()) return -1;
    std::string one;
    if (!utf8_to_cp866(key, &one) || one.size() != 1) return -1;
    return uint8_t(one[0]);
}

bool screen_changed() {
    return dac_dirty || dirty.x0 <= dirty.x1;
}

// ms_to_present: how long until a waiting change may be presented; -1 when
// nothing waits.
double ms_to_present() {
    if (!shown || !screen_changed()) return -1;
    double left = 1000.0 / PRESENT_HZ - (emscripten_get_now() - last_present);
    return left < 0 ? 0 : left;
}

} // namespace

// The page half of the machine (web/machine.js).
EM_JS(void, page_open, (uint32_t * pixels, char *text), { Module.machine.open(pixels, text); });
EM_JS(void, page_present, (int x, int y, int w, int h), { Module.machine.present(x, y, w, h); });
EM_JS(void, page_close, (), { Module.machine.close(); });
EM_JS(void, page_ready, (), { Module.machine.ready(); });
EM_JS(void, page_ended, (int status), { Module.machine.ended(status); });
// page_wait: gives the page its turn for up to ms; a page event ends it early.
EM_JS(void, page_wait, (double ms),
      { Asyncify.handleSleep(function(wake) { Module.machine.wait(ms, wake); }); });

namespace {

// present: shows what changed since the last present, if a present is due
// (or forced); a change that is too early stays marked for the next one.
void present(bool force = false) {
    if (!shown || (!force && ms_to_present() != 0)) return;
    last_present = emscripten_get_now(); // the rate counts from start to start
    DirtyRect r;
    host_take_changes(&r, colours, 0, 16);
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    for (int y = r.y0; y <= r.y1; ++y) {
        uint32_t *out = &rgba[y * SCR_W];
        const uint8_t *in = screen[y];
        for (int x = r.x0; x <= r.x1; ++x) out[x] = colours[in[x]];
    }
    page_present(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
}

// give_page: presents what is due, then gives the page up to ms.
void give_page(double ms) {
    present();
    // The first time the program waits with all of its screen shown, the
    // title is up.
    if (!ready_told && shown && !screen_changed()) {
        ready_told = true;
        page_ready();
    }
    page_wait(ms < 0 ? 0 : ms);
}

// pace: waits whenever the loop runs ahead of PASS_HZ. The page's timers are
// coarse (about 4 ms), so the pace holds on average: a long wait is paid back
// with passes that do not wait.
void pace() {
    double ahead = host_pace(emscripten_get_now(), 1.0);
    if (ahead > 0) give_page(ahead);
}

} // namespace

// The page's events. They come only while the program waits, so they never
// race with its code.
extern "C" {

// web_mouse: a pointer event in logical coordinates; kind 0 move, 1 press,
// 2 release; button 0 left, 2 right.
EMSCRIPTEN_KEEPALIVE void web_mouse(int kind, int x, int y, int button) {
    host_position(x, y);
    if (kind == 0) return;
    int bit = button == 0 ? 1 : button == 2 ? 2 : 0;
    if (bit == 0) return;
    host_button(bit, kind == 1);
}

// web_repaint: the canvas lost its picture (the browser dropped and restored
// its context): the whole screen is presented again.
EMSCRIPTEN_KEEPALIVE void web_repaint() {
    dac_dirty = true;
}

// web_wheel: notches of the wheel, + up (away from the user), - down.
EMSCRIPTEN_KEEPALIVE void web_wheel(int notches) {
    host_wheel(notches);
}

// web_key: a key-down with its code and key in web_text; KEY_TAKEN when the
// program took it, KEY_FULLSCREEN for the full-screen key.
EMSCRIPTEN_KEEPALIVE int web_key(int mods) {
    event_text[0][TEXT_MAX - 1] = event_text[1][TEXT_MAX - 1] = 0;
    std::string code = event_text[0], key = event_text[1];
    bool altgr = mods & MOD_ALTGR;
    bool ctrl = (mods & MOD_CTRL) && !altgr, shift = mods & MOD_SHIFT;
    bool alt = (mods & MOD_ALT) && !altgr;
    bool enter = code == "Enter" || code == "NumpadEnter";
    if (alt && enter) // the window's own key, not the program's
        return mods & MOD_REPEAT ? KEY_TAKEN : KEY_TAKEN | KEY_FULLSCREEN;
    int scan = scan_code(code);
    if (scan == 0) return 0;
    auto put = [&](int ch) {
        host_key(uint16_t(scan << 8 | ch));
        return KEY_TAKEN;
    };
    if (enter) return put(ctrl ? 0x0A : 0x0D);
    if (code == "Escape") return put(0x1B);
    if (code == "Backspace") return put(ctrl ? 0x7F : 0x08);
    if (code == "Tab") return put(shift ? 0 : 0x09);
    if (is_editing_key(code)) return put(0);
    int ch = key_char(key);
    // The keypad types its digits with Num Lock on; off, it is the grey keys.
    if (code.compare(0, 6, "Numpad") == 0) return put(ch < 0 ? 0 : ch);
    if (ctrl && code.size() == 4 && code.compare(0, 3, "Key") == 0) return put(1 + (code[3] - 'A'));
    if (alt || ctrl) return put(0);
    if (ch >= 0) host_key(uint16_t(scan << 8 | ch));
    return KEY_TAKEN; // a character the code page lacks types nothing
}

// web_text: text typed with no key of its own (a phone's keyboard), UTF-8
// in web_text's first buffer: each character as the key that types it; a
// character the code page lacks types nothing.
EMSCRIPTEN_KEEPALIVE void web_text() {
    event_text[0][TEXT_MAX - 1] = 0;
    std::string text = event_text[0];
    for (size_t i = 0; i < text.size();) {
        size_t from = i;
        if (utf8_next(text, &i) < 0) break;
        std::string one;
        if (!utf8_to_cp866(text.substr(from, i - from), &one) || one.size() != 1) continue;
        uint8_t ch = uint8_t(one[0]);
        int scan = ch >= 0x20 && ch <= 0x7E ? ASCII_SCANS[ch - 0x20] : 0;
        host_key(uint16_t(scan << 8 | ch));
    }
}

// web_tap: a tap on a phone. In a key wait it is the key that ends it
// (Enter), and 1 comes back; otherwise 0, and the tap is the mouse's.
EMSCRIPTEN_KEEPALIVE int web_tap() {
    if (!key_waiting) return 0;
    host_key(0x1C0D);
    return 1;
}

// web_screen: the screen's palette indices, row by row, for the page to
// see which of the program's name fields are up.
EMSCRIPTEN_KEEPALIVE const uint8_t *web_screen() {
    return &screen[0][0];
}

} // extern "C"

void plat_args(int, char **) {} // the program takes no arguments

int plat_video_open() {
    if (shown) return 0;
    page_open(rgba, &event_text[0][0]);
    shown = true;
    last_present = emscripten_get_now() - 1000; // the first present is due at once
    dac_dirty = true;                           // the canvas is new: convert all of it
    host_pace_restart(emscripten_get_now());
    return 0;
}

void plat_video_close() {
    if (shown) page_close();
    shown = false;
}

int plat_mouse_reset() {
    if (!shown) return 0;
    host_mouse_reset();
    return 0xFFFF;
}

// A page cannot move the user's pointer: the position moves until the next
// event from it.
void plat_mouse_set_pos(int x, int y) {
    host_position(x, y);
}

void plat_mouse_poll(int *x, int *y, int *buttons) {
    present();
    pace();
    host_mouse_poll(x, y, buttons);
}

int plat_key_ready() {
    return host_key_ready();
}

uint16_t plat_key_read() {
    return host_key_read();
}

uint16_t plat_key_wait() {
    if (!shown) return 0;
    key_waiting = true;
    while (!host_key_ready()) {
        double due = ms_to_present();
        give_page(due < 0 ? 1000 : due);
    }
    key_waiting = false;
    host_pace_restart(emscripten_get_now());
    return plat_key_read();
}

// The page's loop yields to the browser on its own terms; it runs every pass.
long plat_idle(long) {
    return 0;
}

void plat_delay(int ms) {
    double end = emscripten_get_now() + (ms > 0 ? ms : 0);
    for (;;) {
        present();
        double left = end - emscripten_get_now();
        if (left <= 0) break;
        double due = ms_to_present();
        give_page(due >= 0 && due < left ? due : left);
    }
    host_pace_restart(emscripten_get_now());
}

void plat_exit(int status) {
    present(true); // what the program showed last stays on the page
    plat_video_close();
    std::fflush(stdout);
    page_ended(status);
    std::exit(status);
}
