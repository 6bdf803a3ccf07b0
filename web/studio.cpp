// The Studio's renderer: the fine renderer (fine/fine.cpp) compiled for the
// page, with the few steps of tavrino-convert --fine that lie between the
// decoded pictures and the renderer: the depth as tavrino-convert takes it
// from a picture or raises it from words (scene/bevel.cpp), the random dots,
// and rows into one picture buffer. Each of
// the page's workers holds one instance and renders the rows it is given;
// the model's worker holds the model (read by scene/'s readers, or given as
// triangles by the page's glTF reader) and draws its depth maps through
// scene/'s z-buffer.
#include "fine/fine.h"
#include "scene/mesh.h"
#include "scene/obj.h"
#include "scene/render.h"
#include "scene/text.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The weights of red, green and blue in a colour's depth, in 65536ths: the
// batch tool's own (IMAGE_LUMA in pictures/image.h, which this build may not
// include; web/CMakeLists.txt reads them from there).
#ifndef STUDIO_LUMA
#error "STUDIO_LUMA comes from pictures/image.h through web/CMakeLists.txt"
#endif
constexpr uint32_t LUMA[3] = {STUDIO_LUMA};
static_assert(LUMA[0] + LUMA[1] + LUMA[2] == 65536, "the weights of a grey sum to one");

// One job, as the page last set it.
std::vector<uint16_t> depth;  // the depth map, 0 far to FINE_NEAR near
int depth_w = 0, depth_h = 0; // its size
std::vector<uint8_t> texture; // the texture, RGB
int tex_w = 0, tex_h = 0;     // its size
FineOptions options;
FineLayout layout;
std::vector<uint8_t> picture; // the output, RGB, layout.width x layout.height
FineScratch scratch;
Mesh model; // the Model source's triangles, in the model's worker

// refusal_name: a refusal of fine_layout as the page knows it, by its name
// in fine/fine.h.
const char *refusal_name(int r) {
    switch (FineRefusal(r)) {
    case FINE_OK:
        return "FINE_OK";
    case FINE_EMPTY:
        return "FINE_EMPTY";
    case FINE_TEXTURE_NARROW:
        return "FINE_TEXTURE_NARROW";
    case FINE_TEXTURE_WIDE:
        return "FINE_TEXTURE_WIDE";
    case FINE_TOO_WIDE:
        return "FINE_TOO_WIDE";
    case FINE_TOO_TALL:
        return "FINE_TOO_TALL";
    case FINE_BAD_DEPTH:
        return "FINE_BAD_DEPTH";
    case FINE_BAD_OVERSAMPLE:
        return "FINE_BAD_OVERSAMPLE";
    case FINE_NO_MEMORY:
        return "FINE_NO_MEMORY";
    }
    return "FINE_UNKNOWN";
}

// scene_refusal_name: a refusal of scene/ by its name in scene/scene.h.
const char *scene_refusal_name(int r) {
    switch (SceneRefusal(r)) {
    case SCENE_OK:
        return "SCENE_OK";
    case SCENE_BAD_SIZE:
        return "SCENE_BAD_SIZE";
    case SCENE_NOT_MODEL:
        return "SCENE_NOT_MODEL";
    case SCENE_TRUNCATED:
        return "SCENE_TRUNCATED";
    case SCENE_BAD_NUMBER:
        return "SCENE_BAD_NUMBER";
    case SCENE_BAD_INDEX:
        return "SCENE_BAD_INDEX";
    case SCENE_TOO_MANY:
        return "SCENE_TOO_MANY";
    case SCENE_NO_TRIANGLES:
        return "SCENE_NO_TRIANGLES";
    case SCENE_OUTSIDE_FILE:
        return "SCENE_OUTSIDE_FILE";
    case SCENE_MISSING_FILE:
        return "SCENE_MISSING_FILE";
    case SCENE_BAD_VIEW:
        return "SCENE_BAD_VIEW";
    default:
        return "SCENE_UNKNOWN";
    }
}

} // namespace

extern "C" {

// studio_scene_refusal: the name of a refusal that studio_model,
// studio_mesh or studio_model_depth gave.
EMSCRIPTEN_KEEPALIVE const char *studio_scene_refusal(int r) {
    return scene_refusal_name(r);
}

// studio_buffer: n bytes for the page to fill; freed by the call it goes to.
EMSCRIPTEN_KEEPALIVE uint8_t *studio_buffer(int n) {
    return static_cast<uint8_t *>(std::malloc(size_t(n > 0 ? n : 1)));
}

// studio_depth: the depth map from w x h RGBA pixels as the browser decoded
// them: the luminance of each pixel with the batch tool's weights (LUMA, from
// pictures/image.h), which for a grey pixel is its grey, over black as the
// batch tool takes it (a transparent pixel is far). Frees rgba.
EMSCRIPTEN_KEEPALIVE void studio_depth(uint8_t *rgba, int w, int h) {
    depth.assign(size_t(w) * size_t(h), 0);
    depth_w = w, depth_h = h;
    for (size_t i = 0; i < depth.size(); ++i) {
        const uint8_t *p = rgba + 4 * i;
        uint32_t v =
            (p[0] * 257u * LUMA[0] + p[1] * 257u * LUMA[1] + p[2] * 257u * LUMA[2] + 32768u) >> 16;
        depth[i] = uint16_t((uint64_t(v) * (p[3] * 257u) + 32767u) / 65535u);
    }
    std::free(rgba);
}

// studio_depth16: the depth map as w x h depths read at 16 bits by the page
// (a 16-bit grey PNG), native order. Frees z.
EMSCRIPTEN_KEEPALIVE void studio_depth16(uint8_t *z, int w, int h) {
    depth.resize(size_t(w) * size_t(h));
    depth_w = w, depth_h = h;
    std::memcpy(depth.data(), z, depth.size() * sizeof(uint16_t));
    std::free(z);
}

// studio_text_depth: the depth map raised from words the page drew: w x h
// coverage bytes (0 to 255, 128 and up inside), each letter's shoulders
// rounded over bevel pixels (-1: the batch tool's default), as
// tavrino-convert --text raises them. 1, or 0 with a flat map when nothing
// is inside. Frees coverage.
EMSCRIPTEN_KEEPALIVE int studio_text_depth(uint8_t *coverage, int w, int h, int bevel) {
    SceneMap map;
    bool raised = scene_bevel(coverage, w, h, bevel, &map);
    std::free(coverage);
    depth_w = w, depth_h = h;
    if (raised)
        depth = std::move(map.z);
    else
        depth.assign(size_t(w) * size_t(h), 0);
    return raised ? 1 : 0;
}

// studio_scroll: the depth map's rows turned left by shift pixels, the
// columns that leave on the left coming back on the right, as
// tavrino-convert --scroll moves a film's words.
EMSCRIPTEN_KEEPALIVE void studio_scroll(int shift) {
    if (depth_w <= 0) return;
    shift %= depth_w;
    if (shift < 0) shift += depth_w;
    for (int y = 0; y < depth_h; ++y) {
        uint16_t *row = depth.data() + size_t(y) * size_t(depth_w);
        std::rotate(row, row + shift, row + depth_w);
    }
}

// studio_model: the model from the bytes of a file: kind 0 STL, 1 PLY, 2
// OBJ, read as the batch tool reads them. SCENE_OK, or the SceneRefusal
// that the page says in words; a refused model leaves the one before.
// Frees bytes.
EMSCRIPTEN_KEEPALIVE int studio_model(uint8_t *bytes, int n, int kind) {
    Mesh m;
    int r = kind == 0   ? mesh_read_stl(bytes, size_t(n), &m)
            : kind == 1 ? mesh_read_ply(bytes, size_t(n), &m)
            : kind == 2 ? mesh_read_obj(bytes, size_t(n), &m)
                        : int(SCENE_NOT_MODEL);
    std::free(bytes);
    if (r == SCENE_OK) model = std::move(m);
    return r;
}

// studio_mesh: the model as nv vertices (x, y, z floats) and nt triangles
// (three vertex numbers each), as the page's glTF reader gives them; checked
// as every reader's model is. Frees xyz and tri.
EMSCRIPTEN_KEEPALIVE int studio_mesh(float *xyz, int nv, uint32_t *tri, int nt) {
    Mesh m;
    m.xyz.assign(xyz, xyz + size_t(nv) * 3);
    m.tri.assign(tri, tri + size_t(nt) * 3);
    std::free(xyz);
    std::free(tri);
    int r = mesh_check(m);
    if (r == SCENE_OK) model = std::move(m);
    return r;
}

// studio_model_triangles: how many triangles the model has.
EMSCRIPTEN_KEEPALIVE double studio_model_triangles() {
    return double(model.triangles());
}

// studio_model_vertices: how many vertices the model has.
EMSCRIPTEN_KEEPALIVE double studio_model_vertices() {
    return double(model.vertices());
}

// studio_model_depth: the model's depth map, w x h, seen as
// tavrino-convert --model --view YAW,PITCH,ROLL --perspective FOV (0: none)
// --size WxH sees it; margin -1 is the batch tool's own, another the free
// pixels on each side. SCENE_OK, or the SceneRefusal. The map is
// studio_depth_data's.
EMSCRIPTEN_KEEPALIVE int studio_model_depth(int w, int h, double yaw, double pitch, double roll,
                                            double fov, int margin) {
    SceneView view;
    view.yaw = yaw, view.pitch = pitch, view.roll = roll, view.fov = fov, view.margin = margin;
    SceneMap map;
    int r = scene_render(model, w, h, view, &map);
    if (r != SCENE_OK) return r;
    depth = std::move(map.z);
    depth_w = w, depth_h = h;
    return r;
}

// studio_model_rows: the model's depth map as studio_model_depth draws it,
// rows row0 .. row1 - 1 alone (the others 0): a render worker's band.
EMSCRIPTEN_KEEPALIVE int studio_model_rows(int w, int h, double yaw, double pitch, double roll,
                                           double fov, int margin, int row0, int row1) {
    SceneView view;
    view.yaw = yaw, view.pitch = pitch, view.roll = roll, view.fov = fov, view.margin = margin;
    SceneMap map;
    int r = scene_render_rows(model, w, h, view, row0, row1, &map);
    if (r != SCENE_OK) return r;
    depth = std::move(map.z);
    depth_w = w, depth_h = h;
    return r;
}

// studio_map_size: the depth map's size alone, its values to come
// (studio_model_rows draws the rows a band needs once it is laid out).
EMSCRIPTEN_KEEPALIVE void studio_map_size(int w, int h) {
    depth_w = w, depth_h = h;
    depth.resize(size_t(w) * size_t(h));
}

// studio_model_xyz, studio_model_tri: the model's vertices and triangles,
// for the page to hand to the render workers.
EMSCRIPTEN_KEEPALIVE const float *studio_model_xyz() {
    return model.xyz.data();
}
EMSCRIPTEN_KEEPALIVE const uint32_t *studio_model_tri() {
    return model.tri.data();
}

// studio_depth_data: the depth map's first value.
EMSCRIPTEN_KEEPALIVE const uint16_t *studio_depth_data() {
    return depth.data();
}

// studio_texture: the texture from w x h RGBA pixels, alpha dropped. Frees rgba.
EMSCRIPTEN_KEEPALIVE void studio_texture(uint8_t *rgba, int w, int h) {
    texture.resize(size_t(w) * size_t(h) * 3);
    tex_w = w, tex_h = h;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (int c = 0; c < 3; ++c) texture[3 * i + c] = rgba[4 * i + c];
    std::free(rgba);
}

// studio_dots: random dots for the texture, as tavrino-convert --dots=SEED
// makes them: separation wide (outside the texture widths the renderer
// takes, such as 0: its default for the map), the map's height. Dots of
// size k are those of a pattern k times smaller, each pixel made k x k; size
// 1 is the batch tool's.
EMSCRIPTEN_KEEPALIVE void studio_dots(double seed, double separation, int size) {
    bool fits = separation >= FINE_TEXTURE_MIN && separation <= FINE_TEXTURE_MAX;
    tex_w = fits ? int(separation) : fine_dots_width(depth_w);
    tex_h = depth_h;
    if (size <= 1) {
        texture = fine_dots(uint64_t(seed), tex_w, tex_h);
        return;
    }
    int sw = (tex_w + size - 1) / size, sh = (tex_h + size - 1) / size;
    std::vector<uint8_t> small = fine_dots(uint64_t(seed), sw, sh);
    texture.resize(size_t(tex_w) * size_t(tex_h) * 3);
    for (int y = 0; y < tex_h; ++y)
        for (int x = 0; x < tex_w; ++x) {
            const uint8_t *from = &small[(size_t(y / size) * size_t(sw) + size_t(x / size)) * 3];
            uint8_t *to = &texture[(size_t(y) * size_t(tex_w) + size_t(x)) * 3];
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
}

// studio_layout: lays out the job with these options; the answer as a JSON
// object for the page: {"width", "height", "strip"} of the output, or
// {"refused": the refusal's name} when the renderer will not make it.
EMSCRIPTEN_KEEPALIVE const char *studio_layout(double mu, int oversample, int cross_eyed,
                                               int guides) {
    static std::string answer;
    options.depth = mu;
    options.oversample = oversample;
    options.cross_eyed = cross_eyed != 0;
    options.guides = guides != 0;
    FineDepth map{depth_w, depth_h, depth.data()};
    FineTexture tex{tex_w, tex_h, texture.data()};
    int r = fine_layout(map, tex, options, &layout);
    if (r != FINE_OK) {
        answer = std::string("{\"refused\":\"") + refusal_name(r) + "\"}";
        return answer.c_str();
    }
    picture.resize(size_t(layout.width) * size_t(layout.height) * 3);
    answer = "{\"width\":" + std::to_string(layout.width) +
             ",\"height\":" + std::to_string(layout.height) +
             ",\"strip\":" + std::to_string(layout.strip) + "}";
    return answer.c_str();
}

// studio_rows: renders rows y0 .. y1 - 1 of the job laid out last; the
// address of row y0 in the picture.
EMSCRIPTEN_KEEPALIVE const uint8_t *studio_rows(int y0, int y1) {
    FineDepth map{depth_w, depth_h, depth.data()};
    FineTexture tex{tex_w, tex_h, texture.data()};
    fine_rows(map, tex, options, layout, y0, y1, picture.data(), &scratch);
    return picture.data() + size_t(y0) * size_t(layout.width) * 3;
}

} // extern "C"
