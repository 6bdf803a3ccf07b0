// Films written frame by frame: animated GIF (giflib) and WebP (libwebp),
// WebM (VP9) and MP4 (H.264) through libavcodec, and numbered PNG files.
// A writer is opened, given frames one at a time and closed; a single-file
// film is written to a temporary file beside its name that takes the name's
// place only when it is closed, so that a failed or stopped run leaves an
// earlier file as it was. Only the full batch tool links this.
#pragma once

#include "pictures/refusal.h"

#include <cstdint>
#include <string>
#include <vector>

// The most frames a film may have: 400 seconds at 25 a second, and a few
// gigabytes of video at most.
constexpr int MOTION_FRAMES_MAX = 10000;
// The fastest and slowest frame rates taken.
constexpr double MOTION_FPS_MIN = 1, MOTION_FPS_MAX = 120;

// MotionKind: what a film's name asks for.
enum MotionKind {
    MOTION_NONE = 0, // not a film's name
    MOTION_GIF,      // .gif
    MOTION_WEBP,     // .webp
    MOTION_WEBM,     // .webm: VP9
    MOTION_MP4,      // .mp4: H.264
    MOTION_PNGS,     // a numbered name ending in .png ("out%04d.png")
};

// motion_kind: the kind a name asks for, by its end in any letter case; a
// PNG name is a film only when it holds one frame number (motion_pattern).
MotionKind motion_kind(const char *name);
// motion_pattern: whether name holds exactly one frame number, "%d" or
// "%0Nd" (N from 1 to 9), and no other '%' than "%%".
bool motion_pattern(const char *name);
// motion_frame_name: the pattern with its frame number i put in.
std::string motion_frame_name(const char *pattern, int i);
// motion_list: the frames a list file names, one a line: blank lines and
// the spaces and carriage returns that end a line are left out; at most
// limit + 1 names, so that the caller can tell a list that is too long.
// False for text that holds a zero byte, which no name can: a picture or
// other file given for a list.
bool motion_list(const std::string &text, int limit, std::vector<std::string> *out);
// motion_encoder: the encoder a kind needs from libavcodec ("libvpx-vp9",
// "libx264"), or null for a kind written by its own library; and whether
// this system's libavcodec has it.
const char *motion_encoder(MotionKind kind);
bool motion_encoder_present(MotionKind kind);

// FilmFormat: what every frame of a film shares.
struct FilmFormat {
    int w = 0, h = 0;                  // frame size
    double fps = 25;                   // frames a second
    const uint8_t (*pal)[3] = nullptr; // a GIF's one palette, ncolours entries
    int ncolours = 0;
    int threads = 1; // the encoder's own threads
};

struct MotionWriter;

// motion_open: a writer of the named film (for MOTION_PNGS, a
// pattern). PICTURE_OK, or PICTURE_MEMORY, PICTURE_WRITE or
// PICTURE_PROTECTED; *out is then null.
Refusal motion_open(const char *name, MotionKind kind, const FilmFormat &shape, MotionWriter **out);
// motion_add: the next frame, shape.w * shape.h RGB pixels, top row first.
// On a failure the writer is still to be dropped.
Refusal motion_add(MotionWriter *m, const uint8_t *rgb);
// motion_close: finishes the film and puts it in its name's place; the
// writer is gone after it, whatever it returns.
Refusal motion_close(MotionWriter *m);
// motion_drop: forgets the film; an earlier file of its name is left as it
// was (frames of MOTION_PNGS already written stay: each is a whole file).
void motion_drop(MotionWriter *m);
