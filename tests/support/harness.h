// Test support: run the replay program in a fresh folder, read its snapshots,
// compare them with golden images, and write small pictures for it to read.
#pragma once

#include <cstdint>
#include <functional>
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
    int status = -1; // exit status
    std::string out; // everything it printed
};

// run_dir: a new empty folder for one test; with resources, holding the
// program's start.pal, start.bgf and start.hlp.
std::string run_dir(const std::string &name, bool resources = true);
// put_resources: the program's start.pal, start.bgf and start.hlp into dir.
void put_resources(const std::string &dir);
// replay: writes script into dir and runs the replay program there. The
// script starts after the start-up rebuild's one mouse poll, so its first
// "pass N" is N passes of the main loop; trace lines count polls, so the
// loop's pass P is poll P + 1 (until a later rebuild polls once more). A run
// still going after 60 s is killed (status -1).
ReplayRun replay(const std::string &dir, const std::string &script);
// read_snap: reads an 8-bit uncompressed BMP (as the replay program writes
// them); false for anything else.
bool read_snap(const std::string &path, Snap *s);
// save_bmp: writes a snapshot as an 8-bit BMP with its colours, the way the
// replay program writes its snapshots.
void save_bmp(const std::string &path, const Snap &s);
// write_bmp: an 8-bit BMP of w x h with a grey palette, pixel (x, y) = f(x, y),
// row 0 on top.
void write_bmp(const std::string &path, int w, int h, const std::function<int(int, int)> &f);
// depth_square / texture_stripes: sample pictures, a raised square on a flat
// ground (for a 300 x 100 depth map) and noise-like stripes.
int depth_square(int x, int y);
int texture_stripes(int x, int y);
// PARK: a script line that moves the pointer over the screen fill, where it
// waits while snapshots that are compared with each other are taken.
inline const std::string PARK = "move 1000 20\n";
// snap_in: the snapshot NAME.bmp of a run folder (a failed expectation if absent).
Snap snap_in(const std::string &dir, const std::string &name);
// crop: the rectangle (l, t) to (r, b) of a snapshot, both corners included,
// with the snapshot's colours.
Snap crop(const Snap &s, int l, int t, int r, int b);
// same_pixels: two snapshots show the same palette indices.
bool same_pixels(const Snap &a, const Snap &b);
// read_bytes / write_bytes: whole files.
std::string read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::string &data);
// expect_golden: the snapshot (the whole screen or a crop of it) must equal
// tests/golden/NAME.bmp pixel for pixel and colour for colour. With
// TAVRINO_UPDATE_GOLDEN=1 the golden is rewritten. On a mismatch
// NAME.actual.png / .expected.png / .diff.png land in dir.
void expect_golden(const Snap &s, const std::string &name, const std::string &dir);
