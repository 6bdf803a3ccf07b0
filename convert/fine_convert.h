// tavrino-convert --fine: the fine renderer from files to a file, with the
// batch tool's messages and exit codes.
#pragma once

#include "convert/true_size.h"
#include "fine/fine.h"
#include "scene/render.h"
#include "scene/shape.h"
#include "scene/text.h"
#include "stereo/synth.h"

#include <cstdint>
#include <string>

// FineJob: one fine conversion as the command line asked for it. Names are
// as the user gave them (UTF-8).
struct FineJob {
    const char *background = nullptr; // the texture; none with dots
    const char *depth = nullptr;      // the depth map
    const char *output = nullptr;     // null: stereo.png
    FineOptions opt;
    bool dots = false;    // a random-dot texture instead of a BACKGROUND
    uint64_t seed = 1;    // of the dots
    int separation = 0;   // width of the dots' texture; 0: an eighth of the output
    bool palette = false; // an 8-bit output in the texture's colours

    // A scene instead of a DEPTH picture: words or a model.
    bool text = false;          // --text: the words below make the map
    std::string words;          // every --text, a line each
    const char *font = nullptr; // null: DejaVu Sans Bold
    int bevel = -1;             // -1: the scene's default
    const char *model = nullptr;
    SceneView view;
    int width = 0, height = 0; // --size; 0: SCENE_DEFAULT_W x SCENE_DEFAULT_H
    const char *size_of = nullptr; // --size-of: the map as large as this picture
    // Shaping, for a scene or a DEPTH picture.
    SceneShaping shaping;
    const char *save_depth = nullptr; // --save-depth: the map used, as a 16-bit PNG
    bool scene() const { return text || model; }
    // A film (motion_convert.h): the depth maps of its frames, and how many
    // a second.
    const char *frames = nullptr; // --frames: a numbered name, or a file listing the maps
    int frame_count = 0;          // --frame-count; 0: every frame there is
    double fps = 0;               // --fps; 0: the video's own, else 25
    bool fresh_dots = false;      // new random dots every frame
    // A scene's motion over a film's frames.
    double turn = 0;     // --turn: degrees the model turns about its vertical axis
    bool swing = false;  // --swing: the model rocks to either side and back
    bool zoom = false;   // --zoom: the model comes nearer, from half its size
    bool scroll = false; // --scroll: the words move across, right to left, once round
    bool moving() const { return turn != 0 || swing || zoom || scroll; }
    TrueSize sizes;       // separations from the viewing geometry, when any is given
};

constexpr int SCENE_DEFAULT_W = 1280, SCENE_DEFAULT_H = 720; // a scene's map with no --size
// The font of --text when no --font is given.
constexpr const char *SCENE_DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// fine_size_of: a scene's map as large as the picture that --size-of names,
// into job->width and height; false after saying on stderr why the picture
// cannot be read. True at once without --size-of.
bool fine_size_of(FineJob *job);

// fine_output_kind: 1 for a PNG output name, 2 for a BMP one, 0 for a name
// that ends in neither.
int fine_output_kind(const char *name);

// fine_scene_depth: the job's words or model as its depth map, shaped as
// the job asks; false after saying on stderr why not. With keep, a model is
// read only the first time and kept there for the calls after.
bool fine_scene_depth(const FineJob &job, SceneMap *map, Mesh *keep = nullptr);

// fine_convert: runs the job, says on stderr what failed; the exit status
// (ExitCode, stereo/synth.h):
// 0 written, 1 too wide, 2 too tall, 3 texture too wide, 4 texture too
// narrow, 5 BACKGROUND unreadable, 6 DEPTH unreadable or output not written.
int fine_convert(const FineJob &job);

// fine_size_refused: for a FineRefusal about the sizes of the texture or of
// the map (named depth_name), as fine_layout gave it, says why on stderr; the
// exit status, as fine_convert's.
ExitCode fine_size_refused(int why, const FineJob &job, const char *depth_name,
                           const FineDepth &map, const FineTexture &tex);
