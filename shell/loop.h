// The main polling loop: menu bar, dialog manager, handlers, keyboard.
#pragma once

// main_loop: runs passes until the quit test or Exit OK; returns to end.
void main_loop();
// one_pass: one pass of the loop, after its quit test.
void one_pass();
// save_under: copies the screen under dialog slot (5 the error box) into the
// saved-screen buffer and sets its flag, unless the buffer is taken.
void save_under(int slot);
// close_under: the common close of dialog slot (5 the error box): its button
// at (bx, by) drawn pressed, the saved screen put back over it, the save flag
// cleared, all with the pointer hidden.
void close_under(int slot, int bx, int by, const char *caption);
