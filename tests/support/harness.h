// Test support: run the replay program in a fresh folder, read its snapshots,
// compare them with golden images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit BMP as the replay writes it: pixels top row first, and its colours.
struct Snap {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // w * h palette indices, top row first
    uint8_t pal[256][3] = {}; // r, g, b, 8 bits
    int at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// Result of one run of the replay program.
struct ReplayRun {
    int status = -1;  // exit status
    std::string out;  // everything it printed
};

// run_dir: a new empty folder for one test; with resources, holding the
// program's start.pal, start.bgf and start.hlp.
std::string run_dir(const std::string &name, bool resources = true);
// replay: writes script into dir and runs the replay program there. The
// script starts after the start-up rebuild's one mouse poll, so its first
// "pass N" is N passes of the main loop; trace lines count polls, so the
// loop's pass P is poll P + 1 (until a later rebuild polls once more).
ReplayRun replay(const std::string &dir, const std::string &script);
// read_snap: reads an 8-bit BMP written by the replay program.
bool read_snap(const std::string &path, Snap *s);
// PARK: a script line that moves the pointer over the screen fill, where it
// waits while snapshots that are compared with each other are taken.
inline const std::string PARK = "move 1000 20\n";
// snap_in: the snapshot NAME.bmp of a run folder (a failed expectation if absent).
Snap snap_in(const std::string &dir, const std::string &name);
// same_pixels: two snapshots show the same palette indices.
bool same_pixels(const Snap &a, const Snap &b);
// read_bytes / write_bytes: whole files.
std::string read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::string &data);
// expect_golden: the snapshot must equal tests/golden/NAME.bmp pixel for pixel
// and colour for colour. With TAVRINO_UPDATE_GOLDEN=1 the golden is rewritten.
// On a mismatch NAME.actual.png / .expected.png / .diff.png land beside the run.
void expect_golden(const Snap &s, const std::string &name, const std::string &dir);
