// The stereogram synthesis.
#pragma once

// algoritm: draws the stereogram of depth map ishod over BACKGROUND backgrnd
// centred on the screen and writes "stereo.bmp"; 0, or a failure code 1 to 6.
int algoritm(const char *backgrnd, const char *ishod);
