// The picture viewer.
#pragma once

// showbmp: shows a palette BMP file centred on the screen; op 1 blacks the
// palette out first and loads the picture's after the last row. 0, or 1 when
// the file cannot be opened or is refused (screen and palette untouched).
int showbmp(const char *name, int op);

struct Picture;
// bmp_palette: loads the picture's 256 entries into the DAC, >> 2.
void bmp_palette(const Picture &k);
