// Fixtures shared by the dialog tests: temporary folders, small 8-bit BMP
// files, the resource files, and snapshots read back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// temp_dir: a new empty folder under the system's temporary folder.
std::string temp_dir();
// write_file / read_file: whole files as bytes.
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
// write_bmp: an 8-bit BMP of w x h, grey palette, pixel (x, y) = f(x, y), row 0 on top.
void write_bmp(const std::string &path, int w, int h, const std::function<int(int, int)> &f);
// write_resources: start.pal, start.bgf, start.hlp into dir, from the data
// folder where it has them, made up otherwise.
void write_resources(const std::string &dir);

// An 8-bit BMP read back: palette indices, row 0 on top.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    uint8_t pal[256][3] = {}; // r, g, b
    uint8_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
// read_bmp: false when the file is not an 8-bit uncompressed BMP.
bool read_bmp(const std::string &path, Picture *p);
// crop: the rectangle (l, t) to (r, b), both included.
Picture crop(const Picture &p, int l, int t, int r, int b);
// save_bmp: writes a picture as an 8-bit BMP with its palette.
void save_bmp(const std::string &path, const Picture &p);
