// Animated GIF files, through Debian's giflib: for the full batch tool only.
#pragma once

#include "pictures/refusal.h"

#include <cstdint>
#include <vector>

// image_write_gif: a GIF that loops for ever through frames, each w x h
// indices (top row first) into the ncolours (1 to 256) colours of pal, each
// shown delay_cs hundredths of a second. Written as the other writers are
// (image.h); PICTURE_OK, PICTURE_MEMORY, PICTURE_WRITE or PICTURE_PROTECTED.
Refusal image_write_gif(const char *cp866_name, int w, int h,
                        const std::vector<const uint8_t *> &frames, const uint8_t pal[][3],
                        int ncolours, int delay_cs);
