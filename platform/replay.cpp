// Replay back end: the same program driven by a script, for tests. Input comes
// from the script, time is virtual (waits are recorded, not slept) and the
// screen can be written out as BMP snapshots. The same script gives the same
// bytes every time.
#include "platform/replay.h"
#include "platform/bmpfile.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ButtonEvent {
    int bit;   // 1 left, 2 right
    bool down; // pressed or released
};

std::vector<std::string> script;            // the script's lines
size_t next_line = 0;                       // the next line to run
bool script_done = false;                   // every line has run
long passes_left = 0;                       // polls still to run before the script goes on
long polls = 0;                             // polls so far
long clock_ms = 0;                          // the virtual clock
bool no_mouse = false;                      // the mouse reset fails
bool idle_skips = false;                    // plat_idle skips passes, as a sleeping back end
std::FILE *trace = nullptr;                 // trace of waits, or none
std::string traced;                         // the trace lines so far, file or not
std::deque<ButtonEvent> buttons;            // button changes not yet seen by a poll
int notches = 0;                            // wheel notches not yet taken, + up, - down
int held = 0;                               // buttons down, as the driver reports them
int mx = 0, my = 0;                         // mouse position
int xlo = 0, xhi = 639, ylo = 0, yhi = 199; // mouse ranges, the driver's defaults
std::deque<uint16_t> keys;                  // the BIOS key queue

[[noreturn]] void die(const std::string &msg) {
    std::fprintf(stderr, "tavrino-replay: %s\n", msg.c_str());
    std::exit(2);
}

void note(const char *what, long value, bool hex) {
    char line[64];
    std::snprintf(line, sizeof line, hex ? "poll %ld %s 0x%04lX\n" : "poll %ld %s %ld\n", polls,
                  what, value);
    traced += line;
    if (!trace) return;
    std::fputs(line, trace);
    std::fflush(trace);
}

int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// us_scan: the set-1 scan code of the US-layout key that types c, 0 if none.
int us_scan(unsigned char c) {
    static const char *const rows[] = {
        "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",  "\\zxcvbnm,./",
        "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
    };
    static const int base[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    for (int r = 0; r < 8; ++r)
        if (const char *p = std::strchr(rows[r], c); p && c) return base[r % 4] + int(p - rows[r]);
    return 0;
}

void push_text(const std::string &utf8) {
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        if (utf8_next(utf8, &i) < 0) die("type: not UTF-8: " + utf8);
        std::string one = utf8.substr(start, i - start), c;
        if (!utf8_to_cp866(one, &c) || c.size() != 1) die("type: no CP866 byte for " + one);
        unsigned char b = static_cast<unsigned char>(c[0]);
        keys.push_back(uint16_t(us_scan(b) << 8 | b));
    }
}

void snapshot(const std::string &file) {
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) die("snap: cannot create " + file);
    uint8_t h[BMP_HEAD_8] = {};
    bmp_put_headers(h, BmpOut{SCR_W, SCR_H});
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = dac[i][2 - c]; // blue, green, red
            h[BMP_HEADERS + 4 * i + c] = uint8_t(v << 2 | v >> 4);
        }
    std::fwrite(h, 1, sizeof h, f);
    for (int y = SCR_H - 1; y >= 0; --y) std::fwrite(screen[y], 1, SCR_W, f);
    if (std::fclose(f) != 0) die("snap: cannot write " + file);
}

// run_script: runs lines until a pass command or the end; in a key wait
// passes are skipped (no poll happens while the program waits).
void run_script(bool in_key_wait) {
    while (next_line < script.size()) {
        std::istringstream in(script[next_line++]);
        std::string cmd;
        if (!(in >> cmd) || cmd[0] == '#' || cmd == "nomouse" || cmd == "trace" || cmd == "idle")
            continue;
        if (cmd == "move") {
            int x, y;
            if (!(in >> x >> y)) die("move needs X Y");
            mx = clampi(x, xlo, xhi), my = clampi(y, ylo, yhi);
        } else if (cmd == "down" || cmd == "up") {
            buttons.push_back({1, cmd == "down"});
        } else if (cmd == "rdown" || cmd == "rup") {
            buttons.push_back({2, cmd == "rdown"});
        } else if (cmd == "wheel") {
            int n = 0;
            if (!(in >> n) || n == 0) die("wheel needs N (notches, + up, - down)");
            notches += n;
        } else if (cmd == "key") {
            std::string v;
            in >> v;
            keys.push_back(uint16_t(std::strtoul(v.c_str(), nullptr, 0)));
        } else if (cmd == "type") {
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            push_text(rest);
        } else if (cmd == "snap") {
            std::string file;
            if (!(in >> file)) die("snap needs FILE");
            snapshot(file);
        } else if (cmd == "pass") {
            long n = 0;
            if (!(in >> n) || n < 1) die("pass needs N >= 1");
            if (in_key_wait) continue;
            passes_left = n;
            return;
        } else {
            die("unknown command: " + cmd);
        }
        if (in_key_wait && !keys.empty()) return; // the wait ends with this key
    }
    script_done = true;
}

} // namespace

// load: takes the script's lines and its directives.
static void load(std::istream &in) {
    for (std::string l; std::getline(in, l);) {
        script.push_back(l);
        std::istringstream w(l);
        std::string cmd, arg;
        w >> cmd >> arg;
        if (cmd == "nomouse") no_mouse = true;
        if (cmd == "idle") idle_skips = true;
        if (cmd == "trace") {
            trace = std::fopen(arg.c_str(), "w");
            if (!trace) die("cannot create trace " + arg);
        }
    }
}

void plat_args(int argc, char **argv) {
    if (argc != 2) die("usage: tavrino-replay SCRIPT");
    std::ifstream in(argv[1]);
    if (!in) die(std::string("cannot read ") + argv[1]);
    load(in);
}

void replay_script(const std::string &text) {
    std::istringstream in(text);
    load(in);
    script_done = next_line >= script.size();
}

std::string replay_trace() {
    return traced;
}

int plat_video_open() {
    return 0;
}
void plat_video_close() {}

int plat_mouse_reset() {
    if (no_mouse) return 0;
    held = 0;
    buttons.clear();
    notches = 0;
    return 0xFFFF;
}
void plat_mouse_range_x(int lo, int hi) {
    xlo = lo, xhi = hi, mx = clampi(mx, lo, hi);
}
void plat_mouse_range_y(int lo, int hi) {
    ylo = lo, yhi = hi, my = clampi(my, lo, hi);
}
void plat_mouse_set_pos(int x, int y) {
    mx = clampi(x, xlo, xhi), my = clampi(y, ylo, yhi);
}
void plat_mouse_ratio(int, int) {}

void plat_mouse_poll(int *x, int *y, int *b) {
    ++polls;
    if (passes_left == 0 && !script_done) run_script(false);
    if (passes_left > 0) --passes_left;
    if (!buttons.empty()) {
        ButtonEvent e = buttons.front();
        buttons.pop_front();
        held = e.down ? held | e.bit : held & ~e.bit;
    }
    *x = mx, *y = my;
    // The end of the script is the user leaving: the right button.
    *b = script_done && passes_left == 0 && buttons.empty() ? held | 2 : held;
}

int plat_mouse_wheel() {
    int n = notches > 0 ? 1 : notches < 0 ? -1 : 0;
    notches -= n;
    return n;
}

int plat_key_ready() {
    return !keys.empty();
}

uint16_t plat_key_read() {
    if (keys.empty()) return 0;
    uint16_t k = keys.front();
    keys.pop_front();
    return k;
}

uint16_t plat_key_wait() {
    while (keys.empty()) {
        if (script_done) plat_exit(0);
        run_script(true);
    }
    uint16_t k = plat_key_read();
    note("keywait", k, true);
    return k;
}

// Without the idle directive every pass is run. With it the back end acts as
// one that sleeps: the passes left of the current `pass N` are taken at once
// (each one a poll that would have seen the same input), and traced.
long plat_idle(long most) {
    if (!idle_skips || most <= 0 || !buttons.empty() || notches || !keys.empty()) return 0;
    long n = passes_left < most ? passes_left : most;
    if (n <= 0) return 0;
    passes_left -= n;
    polls += n;
    note("idle", n, false);
    return n;
}

void plat_delay(int ms) {
    clock_ms += ms;
    note("delay", ms, false);
}

void plat_exit(int status) {
    if (trace) std::fclose(trace);
    trace = nullptr;
    std::fflush(stdout);
    std::exit(status);
}
