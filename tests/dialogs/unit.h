// The in-process fixture: a fresh screen, the font, empty loop state, the
// replay back end fed a few script lines at a time, and the loop's own passes
// to open dialogs and feed keys.
#pragma once

#include "platform/platform.h"
#include "platform/replay.h"
#include "shared/state.h"
#include "shell/loop.h"
#include "ui/graph.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool guarded = std::atexit(ended_inside) == 0;
        ASSERT_TRUE(guarded);
        inside = true;
        ASSERT_EQ(plat_font_open(), 0);
        initgraph(false);
        userfont = 10;
        static std::vector<uint8_t> buffer(PISOF_SIZE);
        pisof = buffer.data();
        for (auto *a : {k, dela}) std::memset(a, 0, sizeof(int16_t) * NDIALOG);
        for (auto *a : {happend, errpis}) std::memset(a, 0, sizeof(int16_t) * 6);
        whaterr[0] = whaterr[1] = numbmp[0] = numbmp[1] = mirkle = 0;
        schetchik[0] = 1; // caret in its visible phase
        schetchik[1] = 0;
        for (char *b : {ima, bcgr, ishd, nodin}) std::memset(b, 0, NAME_BUF);
        imach = rast = 0;
        std::memset(names, 0, sizeof names);
        numname = 0;
        ASSERT_EQ(mouse_init(), 0xFFFF); // the screen's ranges, no button held
        drain_keys();
        trace_from = replay_trace().size();
        mouse = {};
        poll("move 900 20\n");
        first_show();
    }
    void TearDown() override { inside = false; }
    // key_line: the script line that queues one key code.
    static std::string key_line(uint16_t code) {
        char s[24];
        std::snprintf(s, sizeof s, "key 0x%04X\n", code);
        return s;
    }
    // poll: runs script lines and one mouse poll, without a pass of the loop.
    static void poll(const std::string &lines) {
        replay_script(lines + "pass 1\n");
        m_pos();
    }
    // pass: runs script lines and one pass of the loop, which polls once.
    static void pass(const std::string &lines = "") {
        replay_script(lines + "pass 1\n");
        one_pass();
    }
    // drain_keys: empties the key queue.
    static void drain_keys() {
        while (plat_key_ready()) plat_key_read();
    }
    // delays / key_waits: the waits since SetUp, from the replay's trace.
    static std::vector<int> delays() {
        std::vector<int> v;
        for (const std::string &w : waits("delay")) v.push_back(std::stoi(w));
        return v;
    }
    static int key_waits() { return int(waits("keywait").size()); }
    // set_names: the file-name table as a scan would leave it.
    static void set_names(const std::vector<std::string> &list) {
        std::memset(names, 0, sizeof names);
        for (size_t i = 0; i < list.size(); ++i)
            std::memcpy(names[i], list[i].data(), list[i].size() < 12 ? list[i].size() : 12);
        numname = int16_t(list.size());
    }
    // open: presses the dialog's menu key and runs the passes that open it.
    static void open(int dialog) {
        pass(key_line(uint16_t('1' + dialog))); // the keyboard block arms the button
        pass();                                 // the release block opens the dialog
    }
    // keys: queues key codes and runs one pass for each.
    static void keys(const std::vector<uint16_t> &codes) {
        for (uint16_t c : codes) pass(key_line(c));
    }
    // type: ASCII text, one key (scan code 0) and one pass a character.
    static void type(const std::string &s) {
        for (unsigned char c : s) keys({uint16_t(c)});
    }
    // click: one pass with the left button down at (x, y), one with it up,
    // and one with the pointer moved back out of the way.
    static void click(int x, int y) {
        pass("move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\n");
        pass("up\n");
        pass("move 900 20\n");
    }
    // region: the screen's rectangle, both corners included, row after row.
    static std::vector<uint8_t> region(int l, int t, int r, int b) {
        std::vector<uint8_t> v;
        for (int y = t; y <= b; ++y) v.insert(v.end(), &screen[y][l], &screen[y][r] + 1);
        return v;
    }
    static bool all(const std::vector<uint8_t> &v, uint8_t c) {
        for (uint8_t p : v)
            if (p != c) return false;
        return true;
    }

  private:
    // waits: the values of the trace lines "poll P WHAT VALUE" since SetUp.
    static std::vector<std::string> waits(const std::string &what) {
        std::istringstream in(replay_trace().substr(trace_from));
        std::vector<std::string> v;
        for (std::string poll, p, w, value; in >> poll >> p >> w >> value;)
            if (w == what) v.push_back(value);
        return v;
    }
    // ended_inside: the code under test ended the program (a key wait with no
    // key left, an exit): a failure, not a silent pass.
    static void ended_inside() {
        if (!inside) return;
        std::fputs("the program ended inside a test\n", stderr);
        std::_Exit(1);
    }
    static inline size_t trace_from = 0; // where this test's trace lines start
    static inline bool inside = false;   // a test is running
};

constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, TAB = 0x0F09, BACKSPACE = 0x0E08, SPACE = 0x3920,
                   UP = 0x4800, DOWN = 0x5000;
