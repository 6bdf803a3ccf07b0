// Animated GIF files, through Debian's giflib: for the batch tools that write
// pictures of every kind only.
#pragma once

#include "pictures/refusal.h"

#include <cstdint>
#include <vector>

// GifWriter: a GIF being written frame by frame to a sink, looping for ever,
// every frame indices into one colour table so that a colour keeps its index.
struct GifWriter;

// GifSink: takes the next n bytes of the file; false when they could not be kept.
using GifSink = bool (*)(void *user, const uint8_t *p, int n);

// gif_begin: a w x h GIF of the ncolours (1 to 256) colours of pal, sent to
// sink; PICTURE_OK with *out to add frames to, else PICTURE_MEMORY or
// PICTURE_WRITE and *out null.
Refusal gif_begin(GifSink sink, void *user, int w, int h, const uint8_t pal[][3], int ncolours,
                  GifWriter **out);
// gif_frame: the next frame, w x h indices (top row first), shown delay_cs
// hundredths of a second.
Refusal gif_frame(GifWriter *g, const uint8_t *index, int delay_cs);
// gif_end: the file's trailer; frees g in any case.
Refusal gif_end(GifWriter *g);
// gif_drop: frees g unfinished (after a failure).
void gif_drop(GifWriter *g);

// image_write_gif: a GIF that loops for ever through frames, each w x h
// indices (top row first) into the ncolours (1 to 256) colours of pal, each
// shown delay_cs hundredths of a second. Written as the other writers are
// (image.h); PICTURE_OK, PICTURE_MEMORY, PICTURE_WRITE or PICTURE_PROTECTED.
Refusal image_write_gif(const char *name, int w, int h, const std::vector<const uint8_t *> &frames,
                        const uint8_t pal[][3], int ncolours, int delay_cs);
