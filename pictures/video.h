// Depth maps from a video (WebM, MP4, MKV, AVI, animated GIF), frame by
// frame through libavformat and libavcodec, read through the platform's
// file services. Only the full batch tool links this.
#pragma once

#include "pictures/image.h"

#include <cstddef>
#include <cstdint>

// VideoStatus: what the reader says of a film or its next frame.
enum VideoStatus {
    VIDEO_FRAME = 0, // a frame was read
    VIDEO_END,       // no frame is left
    VIDEO_NOT,       // no film of a kind read here
    VIDEO_DAMAGED,   // a film whose data is broken, or of a codec this system lacks
    VIDEO_TOO_BIG,   // a frame wider or taller than IMAGE_SIZE_MAX
    VIDEO_MEMORY,    // no memory for a frame
};

struct VideoReader;

// video_open: the named file as a film, into *out (null on a failure);
// VIDEO_FRAME when it opened, else why not (VIDEO_NOT also for a file that
// cannot be opened).
VideoStatus video_open(const char *name, VideoReader **out);
// video_open_memory: the same over n bytes in memory, which must outlive it.
VideoStatus video_open_memory(const uint8_t *data, size_t n, VideoReader **out);
// video_fps: the film's frame rate, or 0 when it gives none.
double video_fps(const VideoReader *v);
// video_next: the next frame as an 8-bit RGB Image (3 channels).
VideoStatus video_next(VideoReader *v, Image *frame);
// video_close: frees the reader.
void video_close(VideoReader *v);
