// Where a job's wall time goes, for the speed benchmarks: with
// TAVRINO_PHASES set to the moment the run was started, in microseconds since
// the epoch (bash's EPOCHREALTIME without its point), each phase reached
// prints a line "phase NAME MS" on standard error, MS the milliseconds since
// then. Without it, nothing is printed and a phase costs one test.
#pragma once

// phase: NAME reached now, on any thread.
void phase(const char *name);
