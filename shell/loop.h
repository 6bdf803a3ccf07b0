// The main polling loop: menu bar, dialog manager, handlers, keyboard.
#pragma once

// main_loop: runs passes until the quit test or Exit OK; returns to end.
void main_loop();
// one_pass: one pass of the loop, after its quit test.
void one_pass();
