// The in-process fixture: a fresh screen, the font, empty loop state, the
// fake machine, and the loop's own passes to open dialogs and feed keys.
#pragma once

#include "fake_machine.h"
#include "platform/platform.h"
#include "shell/loop.h"
#include "shell/state.h"
#include "ui/graph.h"
#include "ui/mouse.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        fake::reset();
        mouse = {};
        m_pos();
        first_show();
    }
    // set_names: the file-name table as a scan would leave it.
    static void set_names(const std::vector<std::string> &list) {
        std::memset(names, 0, sizeof names);
        for (size_t i = 0; i < list.size(); ++i)
            std::memcpy(names[i], list[i].data(), list[i].size() < 12 ? list[i].size() : 12);
        numname = int16_t(list.size());
    }
    // open: presses the dialog's menu key and runs the passes that open it.
    static void open(int dialog) {
        fake::keys.push_back(uint16_t('1' + dialog));
        one_pass(); // the keyboard block arms the button
        one_pass(); // the release block opens the dialog
    }
    // keys: queues key codes and runs one pass for each.
    static void keys(const std::vector<uint16_t> &codes) {
        for (uint16_t c : codes) {
            fake::keys.push_back(c);
            one_pass();
        }
    }
    // type: ASCII text, one key (scan code 0) and one pass a character.
    static void type(const std::string &s) {
        for (unsigned char c : s) keys({uint16_t(c)});
    }
    // click: one pass with the left button down at (x, y), one with it up,
    // and one with the pointer moved back out of the way.
    static void click(int x, int y) {
        fake::mx = x, fake::my = y, fake::buttons = 1;
        one_pass();
        fake::buttons = 0;
        one_pass();
        fake::mx = 900, fake::my = 20;
        one_pass();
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
};

constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, TAB = 0x0F09, BACKSPACE = 0x0E08, SPACE = 0x3920,
                   UP = 0x4800, DOWN = 0x5000;
