// The stereogram synthesis.
#pragma once

// algoritm: draws the stereogram of depth map ishod over BACKGROUND backgrnd
// centred on the screen and writes "stereo.bmp"; 0, or a failure code 1 to 6.
int algoritm(const char *backgrnd, const char *ishod);

// Found: what the last algoritm call found, for the batch tool's messages:
// the two pictures' sizes (-1 while a file was not read) and the depth map's
// largest index over the rows drawn (-1 until a row was drawn).
struct Found {
    int gor2, vert2; // BACKGROUND width and height
    int gor, vert;   // depth-map width and height
    int max_depth;   // the largest depth index
};
extern Found found;

struct Picture;
// picture_reader: how algoritm opens its two files (background: the first):
// bmp_open in the window program, whose rows bmp_rows decodes once the sizes
// have passed; the batch tool reads any picture, and decodes the other kinds
// at once (their rows then are set).
extern int (*picture_reader)(const char *name, Picture *k, bool background);
