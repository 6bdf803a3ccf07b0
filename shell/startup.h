// Start-up, resources, the screen rebuild and the ways the program ends.
#pragma once

extern const char copyright[]; // copyright: the line at the bottom of the title screen

// setpal: loads a palette file into the DAC; 0, or 1 when it cannot be opened.
int setpal(const char *name);
// showpic: draws the 20 strips of a title picture file at (x, y); 0 or 1.
int showpic(int x, int y, const char *name);
// graph: fills the whole screen with colour col.
void graph(int col);
// puthelp: reads the help file into helpmas / nestr; 0 or 1.
int puthelp(const char *name);
// getnamebmp: rebuilds the file-name table from the current folder.
void getnamebmp();
// rebuild: draws the title screen anew (also after View OK and Convert OK).
void rebuild();
// fatal: leaves graphics mode, prints msg and a line end, ends with status 1.
[[noreturn]] void fatal(const char *msg);
// finish: leaves graphics mode and ends normally.
[[noreturn]] void finish();
// startup: everything before the main loop; returns when the loop may run.
void startup();
