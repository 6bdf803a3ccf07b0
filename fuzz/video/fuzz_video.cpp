// Arbitrary bytes as a film: video_open_memory (MP4, WebM, MKV, AVI, GIF),
// then every frame it gives, as the batch tool reads a depth video, and its
// depth. The corpus holds tiny films written by ffmpeg.
#include "pictures/image.h"
#include "pictures/video.h"

#include <cstdint>
#include <cstdlib>

// Frames read from one input at most: a few bytes can hold a long film of
// tiny frames, and the fuzzer would spend its time there.
constexpr int FRAMES_MOST = 16;
// The largest frame converted: big frames cost time, not paths.
constexpr size_t AREA_MOST = size_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    VideoReader *v = nullptr;
    VideoStatus s = video_open_memory(data, size, &v);
    if ((s == VIDEO_FRAME) != (v != nullptr)) std::abort();
    if (!v) return 0;
    double fps = video_fps(v);
    if (!(fps >= 0)) std::abort();
    for (int i = 0; i < FRAMES_MOST; ++i) {
        Image im;
        s = video_next(v, &im);
        if (s != VIDEO_FRAME) break;
        // A frame read holds all its samples, within the largest size.
        if (im.w <= 0 || im.h <= 0 || im.w > IMAGE_SIZE_MAX || im.h > IMAGE_SIZE_MAX ||
            im.channels != 3 || im.px.size() != size_t(im.w) * size_t(im.h) * 3)
            std::abort();
        if (size_t(im.w) * size_t(im.h) <= AREA_MOST) image_depth(im);
    }
    video_close(v);
    return 0;
}
