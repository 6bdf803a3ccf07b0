// The machine under the program: screen presentation, mouse, keyboard, pace,
// files, console and the font. Everything above this header is
// written as if it ran on the old PC; three back ends (SDL, replay and the
// web page) and a headless one for the batch tool implement the video and
// input half.
#pragma once

#include <cstdint>

// ---- arguments (back end) ---------------------------------------------------

// plat_args: hands the command line to the back end (the replay back end
// takes its script from it; the program itself takes no arguments).
void plat_args(int argc, char **argv);

// ---- video (back end) ------------------------------------------------------

// plat_video_open: opens the display; 0 on success, 1 when none can be had
// (a one-line console message has then been printed).
int plat_video_open();
// plat_video_close: closes the display; safe to call more than once.
void plat_video_close();

// ---- mouse (back end), the interrupt 33h services ---------------------------

// plat_mouse_reset: driver reset; the status word, 0 when there is no mouse.
int plat_mouse_reset();
// plat_mouse_range_x / _y: the range the position is clamped to.
void plat_mouse_range_x(int lo, int hi);
void plat_mouse_range_y(int lo, int hi);
// plat_mouse_set_pos: moves the position.
void plat_mouse_set_pos(int x, int y);
// plat_mouse_ratio: mickeys per 8 pixels; kept for completeness, the host
// pointer is absolute.
void plat_mouse_ratio(int h, int v);
// plat_mouse_poll: one poll, as AX = 3: position and button bits (1 left,
// 2 right). Also presents the screen when due and paces the loop.
void plat_mouse_poll(int *x, int *y, int *buttons);
// plat_mouse_wheel: takes one notch of the wheel turned since the reset: 1
// up (away from the user), -1 down, 0 none left. One notch a call, so each
// notch can be one step of whatever it moves.
int plat_mouse_wheel();

// ---- keyboard (back end), the BIOS queue of 16-bit key codes ------------------

// plat_key_ready: 1 when a key code is waiting.
int plat_key_ready();
// plat_key_read: takes the next key code off the queue (0 when none).
uint16_t plat_key_read();
// plat_key_wait: presents, then blocks until a key comes and takes it.
// Ends the program (status 0) when the window is closed meanwhile.
uint16_t plat_key_wait();

// ---- time (back end) ---------------------------------------------------------

// plat_delay: waits ms milliseconds with the screen presented.
void plat_delay(int ms);
// plat_idle: the loop has nothing to do until input comes, for at most `most`
// more passes: sleeps with the screen presented until input comes or the
// time of `most` passes has gone, and returns how many passes (0 to most)
// that time stands for at the loop's pace; the loop counts them as run. A
// back end without a clock of its own returns 0 at once.
long plat_idle(long most);

// ---- ending --------------------------------------------------------------------

// plat_exit: releases the machine and ends the process with status.
[[noreturn]] void plat_exit(int status);

// ---- console (shared) ------------------------------------------------------------

// plat_console: writes CP866 text to the console as UTF-8, no line end added.
void plat_console(const char *cp866);

// ---- files (shared); names are CP866 bytes in the current folder ----------------

// plat_names_as_given: from now on the file services take names as the
// system spells them (the bytes of a command line), not as CP866: the batch
// tool's, whose names come from the user and go back to the user unchanged.
void plat_names_as_given();

// plat_open: opens a regular file for reading, never blocking; a handle, or
// -1 (also for a FIFO, a device or a folder).
int plat_open(const char *name);
// plat_open_resource: opens one of the program's own files (start.pal,
// start.bgf, start.hlp) for reading: the current folder's copy, else, in an
// installed build, the installed one; a handle, or -1.
int plat_open_resource(const char *name);
// plat_create: creates or empties for writing; a handle, or -1.
int plat_create(const char *name);
// plat_seek: absolute seek; the new position, or -1.
long plat_seek(int h, long pos);
// plat_read / plat_write: raw transfers; bytes moved, or -1.
long plat_read(int h, void *buf, long n);
long plat_write(int h, const void *buf, long n);
// plat_length: length of the open file, or -1.
long plat_length(int h);
// plat_prefault: makes the n bytes at p ready to be written at once, instead
// of one page fault a page on their first write; a hint, nothing fails.
void plat_prefault(void *p, long n);
// plat_zero: sets the n bytes at p, memory of the program's own (a static or
// allocated block, never a mapped file), to 0, as cheaply as the system allows.
void plat_zero(void *p, long n);
// plat_cpus: how many processors this process may run on (its affinity where
// the system has one, so a process pinned to two gets 2); at least 1.
int plat_cpus();
// plat_close: closes; 0, or -1 when the system reports a failure (a write
// that did not reach the disk).
int plat_close(int h);
// plat_replace: writes the n bytes of buf as the CP866-named file target,
// whole or not at all: into a file of target's folder that has no name while
// it is written (where the system and the file system allow one; a
// temporary file "~stNNNNN.tmp" elsewhere), renamed over target only when
// every byte reached it. A replaced file's permission bits pass to the new
// one. 0 on success; 2 when target is a file the user may not write or that
// has no write bit at all (for root too); 3 when it is a FIFO, device or
// socket; -1 when it is a folder, or on another failure. On a failure target
// is left as it was and no temporary file remains.
int plat_replace(const char *target, const void *buf, long n);
// PlatPart: n bytes at p, one piece of a file.
struct PlatPart {
    const void *p;
    long n;
};
// plat_replace_parts: plat_replace of the count parts one after another, as
// one file, gathered by the system without a copy of them all.
int plat_replace_parts(const char *target, const PlatPart *parts, int count);
// plat_stream_begin: plat_replace for a file written piece by piece, whose
// size is not known at the start (a film): a handle that takes plat_write
// and plat_seek, or -1. The file has no name while it is written where the
// system allows (else a temporary name the signal handler removes), and
// takes target's place only at plat_stream_end: 0, 2 or -1 as plat_replace.
// plat_stream_drop forgets it, leaving target as it was. One at a time.
int plat_stream_begin(const char *target);
// plat_stream_write: all n bytes at buf into the stream h; 0, or -1 (then
// plat_error says why).
int plat_stream_write(int h, const void *buf, long n);
int plat_stream_end(int h);
void plat_stream_drop(int h);
// plat_error_terminal: whether standard error is a terminal, where a line
// may be redrawn in place.
bool plat_error_terminal();
// plat_error: the system's words for why the last plat_replace failed ("No
// space left on device"), in the user's language where the system has it;
// "" when no system error says (a name that cannot be spelled, a FIFO).
const char *plat_error();
// plat_end_on_signals: from now on SIGINT and SIGTERM end the process at
// once with status 130 and 143, removing first a temporary file of
// plat_replace that already has a name (the batch tool's way to end); one
// held back across plat_exec_tool comes then. SIGXFSZ is ignored, so that a
// file size limit fails the write (EFBIG) instead of ending the process.
void plat_end_on_signals();
// plat_same_file: 1 when the file plat_open(read_name) reads is the one
// plat_replace(write_name) would replace (the same device and inode, under
// any name or link), else 0.
int plat_same_file(const char *read_name, const char *write_name);
// plat_remove: deletes a file; 0 on success.
int plat_remove(const char *name);

// plat_scan_bmp: lists the ordinary *.bmp files of the current folder
// (case-insensitive, no hidden dot-files, CP866 names of at most 12 bytes),
// sorted; calls take(name, ctx) for each until it returns nonzero.
void plat_scan_bmp(int (*take)(const char *cp866, void *ctx), void *ctx);

// ---- other programs (tavrino_tools) -------------------------------------------

// plat_exec_tool: replaces the process by the program's own tool name, run
// with argv: the one in the folder of this executable, else, in an installed
// build, the one in the installed helper folder. SIGINT and SIGTERM are held
// back across the exec, for the tool's plat_end_on_signals. Returns only
// when neither could be started.
void plat_exec_tool(const char *name, char **argv);

// ---- font (shared) -------------------------------------------------------------------

// One rendered glyph: a 1-bit image, one byte a pixel (0 or 1), placed with
// its top-left at (left, top) from the text cell's top-left corner.
struct PlatGlyph {
    int left, top, w, h; // placement and size of bits
    int advance;         // pen movement in pixels
    const uint8_t *bits; // w * h bytes
};

// plat_font_open: readies the compiled-in glyph table; 0 on success (it
// needs no file; a nonzero result would mean a one-line message was printed).
int plat_font_open();
// plat_font_glyph: the glyph of CP866 byte c at text size 6, 8 or 9 (other
// sizes use the nearest); never null.
const PlatGlyph *plat_font_glyph(int size, unsigned char c);
