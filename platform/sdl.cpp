// The SDL2 back end: the window that shows the screen, its mouse and key
// events turned into the mouse driver's and the BIOS queue's input, and the
// loop's waits on the pace (both kept in platform/hostinput).
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/hostinput.h"
#include "platform/platform.h"
#include "platform/sdlsys.h"
#include "platform/video.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr double PUMP_MS = 2.0; // the loop reads window events this often
constexpr double SLEEP_MS = 4;  // the loop sleeps once it is this far ahead

const char NO_DISPLAY[] =
    "Tavrino needs a graphical display (X11 or Wayland); none could be opened.\n";

// The SDL handles, released in reverse order of creation.
struct Video {
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> win{nullptr, SDL_DestroyWindow};
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> ren{nullptr, SDL_DestroyRenderer};
    std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> tex{nullptr, SDL_DestroyTexture};
};

Video video;             // the window, when open
bool sdl_up = false;     // SDL's video subsystem is initialised
uint32_t argb[256];      // the DAC as window colours
bool repaint = false;    // the window may have lost its picture: present all of the screen again
bool closed = false;     // the user closed the window: held as the right button
Uint64 freq = 1;         // performance counter ticks a second
Uint64 last_present = 0; // counter at the last present
Uint64 last_pump = 0;    // counter at the last event pump

bool warp_due = false;  // the host pointer has yet to be put where ours is
int pending_scan = -1;  // scan code of a key-down still waiting for its text
bool drop_text = false; // the key-down was already a code: its text is not a key

double ms_since(Uint64 t, Uint64 now) {
    return double(now - t) * 1000.0 / double(freq);
}

// now_ms: the performance counter in milliseconds, the pace's clock.
double now_ms() {
    return double(SDL_GetPerformanceCounter()) * 1000.0 / double(freq);
}

// flush_pending: a key-down whose text did not come is a key without a
// character; text after this belongs to no key.
void flush_pending() {
    if (pending_scan >= 0) host_key(uint16_t(pending_scan << 8));
    pending_scan = -1;
    drop_text = false;
}

// scan_code: PC set-1 scan code of a key, 0 when it has none.
int scan_code(SDL_Scancode s) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return letters[s - SDL_SCANCODE_A];
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return 0x02 + (s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return 0x3B + (s - SDL_SCANCODE_F1);
    switch (s) {
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
        return 0x2B;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0x56;
    case SDL_SCANCODE_SEMICOLON:
        return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
        return 0x28;
    case SDL_SCANCODE_GRAVE:
        return 0x29;
    case SDL_SCANCODE_COMMA:
        return 0x33;
    case SDL_SCANCODE_PERIOD:
        return 0x34;
    case SDL_SCANCODE_SLASH:
        return 0x35;
    case SDL_SCANCODE_F11:
        return 0x85;
    case SDL_SCANCODE_F12:
        return 0x86;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_MINUS:
        return 0x4A;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
        return 0x4E;
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x37;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x35;
    case SDL_SCANCODE_KP_ENTER:
        return 0x1C;
    default:
        return 0;
    }
}

// is_editing_key: keys that never type a character: their code is all scan code.
bool is_editing_key(SDL_Scancode s) {
    return (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) ||
           (s >= SDL_SCANCODE_INSERT && s <= SDL_SCANCODE_UP);
}

// The window's place and size before it went full screen.
struct Windowed {
    int x, y, w, h;
    bool maximized; // then a window manager put it so, and puts it back
} windowed;
bool plain_full = false; // full screen made by the window itself, on X without a window manager

void toggle_fullscreen() {
    SDL_Window *w = video.win.get();
    Uint32 flags = SDL_GetWindowFlags(w);
    if (plain_full) {
        plain_full = false;
        SDL_SetWindowSize(w, windowed.w, windowed.h);
        SDL_SetWindowPosition(w, windowed.x, windowed.y);
    } else if (!(flags & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        SDL_GetWindowPosition(w, &windowed.x, &windowed.y);
        SDL_GetWindowSize(w, &windowed.w, &windowed.h);
        windowed.maximized = flags & SDL_WINDOW_MAXIMIZED;
        SDL_Rect r;
        if (x_without_wm(w) && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &r) == 0) {
            // Nothing would answer a full-screen request, and SDL would draw
            // for a size the window never gets: cover the screen ourselves.
            plain_full = true;
            SDL_SetWindowPosition(w, r.x, r.y);
            SDL_SetWindowSize(w, r.w, r.h);
        } else {
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else {
        SDL_SetWindowFullscreen(w, 0);
        // SDL takes the full-screen size as the window's own when it asks for
        // full screen, and learns the size back only from a window manager
        // that answers; asking for the old size again makes SDL read the
        // window's true size and rebuild its surface.
        if (!windowed.maximized) {
            SDL_SetWindowSize(w, windowed.w, windowed.h);
            SDL_SetWindowPosition(w, windowed.x, windowed.y);
        }
    }
    repaint = true;
}

// key_down: turns a key press into a BIOS code now, or leaves it pending for
// the text that a layout gives it.
void key_down(const SDL_KeyboardEvent &k) {
    flush_pending();
    drop_text = false;
    SDL_Scancode s = k.keysym.scancode;
    Uint16 mod = k.keysym.mod;
    bool ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT;
    bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
    bool enter = s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER;
    if (alt && enter) { // the window's own key, not the program's
        if (!k.repeat) toggle_fullscreen();
        drop_text = true;
        return;
    }
    int scan = scan_code(s);
    if (scan == 0) return;
    auto code = [&](int ch) {
        host_key(uint16_t(scan << 8 | ch));
        drop_text = true;
    };
    if (enter) return code(ctrl ? 0x0A : 0x0D);
    if (s == SDL_SCANCODE_ESCAPE) return code(0x1B);
    if (s == SDL_SCANCODE_BACKSPACE) return code(ctrl ? 0x7F : 0x08);
    if (s == SDL_SCANCODE_TAB) return code(shift ? 0 : 0x09);
    if (is_editing_key(s)) return code(0);
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_PERIOD) {
        static const char kp[] = "1234567890.";
        // Num Lock off: Home, Up ... as the grey keys.
        return code(mod & KMOD_NUM ? kp[s - SDL_SCANCODE_KP_1] : 0);
    }
    if (ctrl && s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return code(1 + (s - SDL_SCANCODE_A));
    if (alt || ctrl) return code(0);
    pending_scan = scan;
}

// text_input: characters a layout typed, paired with the key that typed them;
// text without a key (pasted, synthetic) comes with scan code 0.
void text_input(const char *utf8) {
    if (drop_text) {
        drop_text = false;
        pending_scan = -1;
        return;
    }
    std::string s(utf8);
    for (size_t i = 0; i < s.size();) {
        size_t from = i;
        if (utf8_next(s, &i) < 0) continue;
        std::string one;
        if (!utf8_to_cp866(s.substr(from, i - from), &one) || one.size() != 1) continue;
        int scan = pending_scan >= 0 ? pending_scan : 0;
        pending_scan = -1;
        host_key(uint16_t(scan << 8 | uint8_t(one[0])));
    }
    pending_scan = -1; // a character the code page lacks types nothing
}

// warp_host: puts the host pointer where the program's is, so that the two
// agree from the start (the mouse set-up places ours before the window has
// the pointer; until then the host pointer is somewhere else).
void warp_host() {
    int wx, wy;
    SDL_RenderLogicalToWindow(video.ren.get(), float(host_mx), float(host_my), &wx, &wy);
    SDL_WarpMouseInWindow(video.win.get(), wx, wy);
    warp_due = false;
}

void button(const SDL_MouseButtonEvent &b, bool down) {
    int bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (bit == 0) return;
    if (warp_due)
        warp_host(); // the press happened where the program's pointer is
    else
        host_position(b.x, b.y);
    host_button(bit, down);
}

void handle(const SDL_Event &e) {
    switch (e.type) {
    case SDL_QUIT: // the window closed, SIGTERM or SIGINT, or a lost Wayland display
        if (sdl_display_lost()) sdl_end_lost();
        closed = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
        if (warp_due && (e.window.event == SDL_WINDOWEVENT_ENTER ||
                         e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
            warp_host();
        switch (e.window.event) { // each can leave the window without its picture
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            repaint = true;
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        if (warp_due)
            warp_host(); // the first motion: the host pointer comes to ours
        else
            host_position(e.motion.x, e.motion.y); // logical already
        break;
    case SDL_MOUSEBUTTONDOWN:
        button(e.button, true);
        break;
    case SDL_MOUSEBUTTONUP:
        button(e.button, false);
        break;
    case SDL_MOUSEWHEEL:
        host_wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
    case SDL_KEYDOWN:
        key_down(e.key);
        break;
    case SDL_KEYUP:
        flush_pending();
        break;
    case SDL_TEXTINPUT:
        text_input(e.text.text);
        break;
    default:
        break;
    }
}

// pump: takes every waiting window event; force when the caller is about to
// use input, otherwise at most every PUMP_MS so the loop stays light.
void pump(bool force) {
    if (!video.win) return;
    Uint64 now = SDL_GetPerformanceCounter();
    if (!force && ms_since(last_pump, now) < PUMP_MS) return;
    last_pump = now;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    flush_pending();
}

bool screen_changed() {
    return dac_dirty || dirty.x0 <= dirty.x1;
}

// hidden: the window is unmapped or minimized. SDL drops a present then, so
// none is made: the changes wait, and showing the window again repaints it.
bool hidden() {
    return SDL_GetWindowFlags(video.win.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED);
}

// ms_to_present: how long until a waiting change may be presented; -1 when
// nothing waits (or nothing could be shown).
double ms_to_present() {
    if (!video.win || (!screen_changed() && !repaint) || hidden()) return -1;
    double left = 1000.0 / PRESENT_HZ - ms_since(last_present, SDL_GetPerformanceCounter());
    return left < 0 ? 0 : left;
}

// present: shows what changed since the last present, if a present is due;
// a change that is too early stays marked on the screen for the next one.
void present() {
    if (ms_to_present() != 0) return;
    last_present = SDL_GetPerformanceCounter(); // the rate counts from start to start
    // A lost picture is converted again whole, not only what changed: what
    // reaches the window then never depends on an earlier present.
    if (repaint) dac_dirty = true;
    DirtyRect r;
    host_take_changes(&r, argb, 16, 0);
    if (r.x0 <= r.x1 && r.y0 <= r.y1) {
        SDL_Rect rect = {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
        void *pixels;
        int pitch;
        if (SDL_LockTexture(video.tex.get(), &rect, &pixels, &pitch) == 0) {
            for (int y = 0; y < rect.h; ++y) {
                uint32_t *out =
                    reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
                const uint8_t *in = &screen[r.y0 + y][r.x0];
                for (int x = 0; x < rect.w; ++x) out[x] = argb[in[x]];
            }
            SDL_UnlockTexture(video.tex.get());
        }
    }
    SDL_Renderer *ren = video.ren.get();
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, video.tex.get(), nullptr, nullptr);
    SDL_RenderPresent(ren);
    repaint = false;
}

// wait_events: sleeps on window events for up to ms, handling what comes;
// whether anything came.
bool wait_events(int ms) {
    SDL_Event e;
    bool came = SDL_WaitEventTimeout(&e, ms < 1 ? 1 : ms);
    if (came) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
    }
    flush_pending();
    last_pump = SDL_GetPerformanceCounter();
    return came;
}

// pace: sleeps whole milliseconds whenever the loop runs SLEEP_MS ahead of
// PASS_HZ: few long sleeps cost less than many short ones.
void pace() {
    double ahead = host_pace(now_ms(), SLEEP_MS);
    if (ahead > 0) SDL_Delay(Uint32(ahead));
}

} // namespace

// show_box: an error box titled Tavrino with text, until the user closes it;
// false when none can be shown (no display).
bool show_box(const std::string &text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tavrino", text.c_str(), nullptr) == 0;
}

// The program takes no arguments. "--message TEXT" is the menu launcher's
// way to say in a box why it cannot start the program: the box, then the end.
void plat_args(int argc, char **argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--message")) std::exit(show_box(argv[2]) ? 0 : 1);
}

int plat_video_open() {
    if (video.win) return 0;
    // Without this SDL quietly runs on an invisible off-screen driver.
    // Wayland is tried only where a compositor can be: without a runtime folder
    // libwayland would print its own complaint before ours.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        bool wayland = std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland,kmsdrm" : "x11,kmsdrm");
    }
    // Measured cheapest: the plain software path, no OpenGL behind it.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        plat_console(NO_DISPLAY);
        std::fflush(stdout);
        return 1;
    }
    sdl_up = true;
    video.win.reset(SDL_CreateWindow("Tavrino", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     SCR_W, SCR_H, SDL_WINDOW_RESIZABLE));
    if (video.win) video.ren.reset(SDL_CreateRenderer(video.win.get(), -1, 0));
    if (video.ren)
        video.tex.reset(SDL_CreateTexture(video.ren.get(), SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, SCR_W, SCR_H));
    if (!video.tex) {
        std::string msg =
            std::string("Tavrino could not open its window: ") + SDL_GetError() + "\n";
        plat_video_close();
        plat_console(msg.c_str());
        std::fflush(stdout);
        return 1;
    }
    sdl_watch_display(video.win.get());
    SDL_RenderSetLogicalSize(video.ren.get(), SCR_W, SCR_H); // letterboxed when the shape differs
    SDL_ShowCursor(SDL_DISABLE);                             // the program draws its own pointer
    SDL_StartTextInput();
    freq = SDL_GetPerformanceFrequency();
    last_present = SDL_GetPerformanceCounter() - freq; // the first present is due at once
    last_pump = 0;
    closed = false;
    plain_full = false;
    repaint = true;
    dac_dirty = true; // the texture is new: convert all of it
    host_pace_restart(now_ms());
    return 0;
}

void plat_video_close() {
    video.tex.reset();
    video.ren.reset();
    video.win.reset();
    if (sdl_up) SDL_Quit();
    sdl_up = false;
}

int plat_mouse_reset() {
    if (!video.win) return 0;
    host_mouse_reset();
    return 0xFFFF;
}

void plat_mouse_set_pos(int x, int y) {
    host_position(x, y);
    if (!video.win) return;
    // Move the real pointer along now when it is over our window, else when
    // it comes: at the window's first enter, focus or mouse event.
    warp_due = true;
    if (SDL_GetMouseFocus() == video.win.get()) warp_host();
}

void plat_mouse_poll(int *x, int *y, int *buttons) {
    pump(false);
    present();
    pace();
    host_mouse_poll(x, y, buttons);
    if (closed) *buttons |= 2;
}

int plat_key_ready() {
    pump(false);
    return host_key_ready();
}

uint16_t plat_key_read() {
    pump(false);
    return host_key_read();
}

uint16_t plat_key_wait() {
    if (!video.win) return 0;
    pump(true);
    while (!host_key_ready()) {
        present();
        if (closed) plat_exit(0);
        double due = ms_to_present();
        wait_events(due < 0 ? 100 : int(due) + 1);
    }
    host_pace_restart(now_ms());
    return plat_key_read();
}

void plat_delay(int ms) {
    if (!video.win) {
        if (ms > 0) SDL_Delay(Uint32(ms));
        return;
    }
    pump(true);
    Uint64 end = SDL_GetPerformanceCounter() + Uint64(ms > 0 ? ms : 0) * freq / 1000;
    for (;;) {
        present();
        if (closed) plat_exit(0); // as in a key wait: the rest of the pause is not waited out
        Uint64 now = SDL_GetPerformanceCounter();
        if (now >= end) break;
        double left = double(end - now) * 1000.0 / double(freq), due = ms_to_present();
        if (due >= 0 && due < left) left = due;
        wait_events(int(left) + (left > int(left) ? 1 : 0));
    }
    host_pace_restart(now_ms());
}

long plat_idle(long most) {
    if (!video.win || most <= 0) return 0;
    long passes = 0;
    for (;;) {
        present();
        passes = host_pace_owed(now_ms());
        if (closed || passes >= most) break;
        double left = double(most - passes) * 1000.0 / PASS_HZ, due = ms_to_present();
        if (due >= 0 && due < left) left = due;
        if (wait_events(int(left) + (left > int(left) ? 1 : 0))) {
            passes = host_pace_owed(now_ms()); // input came: the loop takes it up at once
            break;
        }
    }
    if (passes > most) passes = most;
    host_pace_skip(passes);
    return passes;
}

void plat_exit(int status) {
    plat_video_close();
    std::fflush(stdout);
    // Started from a menu, nobody reads the console: its last line, the
    // reason of a failed start, is shown in a box as well.
    std::string said = console_last_line();
    if (status != 0 && !said.empty() && !isatty(0) && !isatty(1) && !isatty(2)) show_box(said);
    std::exit(status);
}
