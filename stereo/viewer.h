// The picture viewer.
#pragma once

// showbmp: shows an 8-bit BMP file centred on the screen; op 1 blacks the
// palette out first and loads the picture's after the last row. 0, or 1 when
// the file cannot be opened.
int showbmp(const char *name, int op);
