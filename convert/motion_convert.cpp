#include "convert/motion_convert.h"

#include "convert/names.h"
#include "convert/report.h"
#include "pictures/image.h"
#include "pictures/motion.h"
#include "pictures/video.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "stereo/synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const T_NO_ENCODER = N_("%1$s: this system's libavcodec has no %2$s encoder, which "
                                    "a %3$s film needs; write .webp, .gif or numbered .png files");
const char *const T_NOT_FILM =
    N_("%s: neither a picture nor a film of a kind this tool reads (WebM, MP4, MKV, AVI, GIF)");
const char *const T_FILM_DAMAGED = N_("%s: a damaged film, or one whose codec this system lacks");
const char *const T_FILM_BIG =
    N_("%1$s: a frame is larger than the %2$d x %2$d pixels a frame may be");
const char *const T_NOT_LIST =
    N_("%s: not a list of frames (one file's name a line), nor a numbered name such as "
       "map%%04d.png");
const char *const T_NO_FRAMES = N_("%s: there are no frames in it");
const char *const T_NO_SEQUENCE = N_("%s: there is no such file, nor a numbered one from 0 to 9");
const char *const T_SIZES = N_("%1$s: frame %2$d is %3$d x %4$d pixels, but the first frame "
                               "is %5$d x %6$d; every frame must be the same size");
const char *const T_TOO_MANY =
    N_("%1$s: more than %2$d frames; a film may have at most %2$d (use --frame-count)");
const char *const T_FRAME = N_("frame %1$d: %2$s");
const char *const T_PROGRESS = N_("frame %1$d of %2$d, %3$s left");
const char *const T_PROGRESS_OPEN = N_("frame %d");

void say(const std::string &line) {
    std::fprintf(stderr, "tavrino-convert: %s\n", line.c_str());
}

// read_whole: the CP866-named file's bytes; false when it cannot be read.
bool read_whole(const char *cp866, std::string *out) {
    int h = plat_open(cp866);
    if (h < 0) return false;
    long n = plat_length(h);
    bool ok = n >= 0;
    if (ok) {
        out->resize(size_t(n));
        ok = plat_read(h, out->data(), n) == n;
    }
    plat_close(h);
    return ok;
}

// Source: where the depth maps come from, frame after frame, in order.
class Source {
  public:
    virtual ~Source() = default;
    // next: the next frame; FRAME, END, or FAILED after saying why.
    enum Got { FRAME, END, FAILED };
    virtual Got next(Image *im) = 0;
    // depth: the next frame's depth map, w x h; a picture's is its depth.
    virtual Got depth(std::vector<uint16_t> *z, int *w, int *h) {
        Image im;
        Got g = next(&im);
        if (g == FRAME) *z = image_depth(im), *w = im.w, *h = im.h;
        return g;
    }
    // count: how many frames there are, or 0 when not known beforehand.
    int count = 0;
    double fps = 0;   // the source's own rate, or 0
    std::string name; // the name to give in messages, as the user gave it
};

// Pictures: a list of still files, each a frame.
class Pictures : public Source {
  public:
    std::vector<std::string> files; // as the user gave them (UTF-8)
    size_t at = 0;
    Got next(Image *im) override {
        if (at == files.size()) return END;
        const std::string &f = files[at++];
        Refusal why = image_read(f.c_str(), im);
        if (why == PICTURE_OK) return FRAME;
        say(report_format(
            plat_message(T_FRAME), int(at),
            report_picture(false, f.c_str(), PictureRead{why, im->w, im->h}).c_str()));
        return FAILED;
    }
};

// Film: a video's frames.
class Film : public Source {
  public:
    VideoReader *v = nullptr;
    int read = 0;
    ~Film() override { video_close(v); }
    Got next(Image *im) override {
        VideoStatus s = video_next(v, im);
        if (s == VIDEO_FRAME) return ++read, FRAME;
        if (s == VIDEO_END) return END;
        if (s == VIDEO_TOO_BIG)
            say(report_format(plat_message(T_FILM_BIG), name.c_str(), IMAGE_SIZE_MAX));
        else if (s == VIDEO_MEMORY)
            say(report_format(plat_message(refusal_text(PICTURE_MEMORY)), name.c_str()));
        else
            say(report_format(plat_message(T_FRAME), read + 1,
                              report_format(plat_message(T_FILM_DAMAGED), name.c_str()).c_str()));
        return FAILED;
    }
};

// Still: one depth map, every frame (moving only with fresh dots).
class Still : public Source {
  public:
    Image map;
    Got next(Image *im) override {
        *im = map;
        return FRAME;
    }
};

// The frames of a scene's film when --frame-count does not say: two
// seconds at 25 a second.
constexpr int SCENE_FRAMES = 50;
// How far --swing rocks a model to either side, in degrees.
constexpr double SWING_DEGREES = 30;

// Scene: a scene made again for every frame as it moves: a model turned,
// rocked or brought nearer by its view, words moved across.
class Scene : public Source {
  public:
    const FineJob *job = nullptr;
    SceneMap words; // --scroll: the words, made once
    Mesh mesh;      // the model, read once
    int at = 0;
    Got next(Image *) override { return FAILED; } // a scene gives depth maps only
    Got depth(std::vector<uint16_t> *z, int *w, int *h) override {
        if (at == count) return END;
        const int i = at++;
        const double t = double(i) / count; // a turn or a swing ends where it began
        SceneMap map;
        if (job->scroll) {
            if (words.z.empty() && !fine_scene_depth(*job, &words)) return FAILED;
            map = words;
            const int shift = int(std::lround(words.width * t)) % words.width;
            for (int y = 0; y < map.height; ++y) {
                uint16_t *row = map.z.data() + size_t(y) * size_t(map.width);
                std::rotate(row, row + shift, row + map.width);
            }
        } else {
            FineJob f = *job;
            f.view.yaw += job->turn * t;
            if (job->swing) f.view.yaw += SWING_DEGREES * std::sin(2 * M_PI * t);
            if (job->zoom) {
                // From half the map to the whole of it less its margin.
                int mw = job->width ? job->width : SCENE_DEFAULT_W;
                int mh = job->height ? job->height : SCENE_DEFAULT_H;
                int near = job->view.margin >= 0 ? job->view.margin : scene_margin(mw, mh);
                int far = std::max(near, std::min(mw, mh) / 4);
                double u = count > 1 ? double(i) / (count - 1) : 1;
                f.view.margin = int(std::lround(far + (near - far) * u));
            }
            if (!fine_scene_depth(f, &map, &mesh)) return FAILED;
        }
        *w = map.width, *h = map.height;
        *z = std::move(map.z);
        return FRAME;
    }
};

// numbered: the files of a numbered name that are there, from the first
// of 0 to 9 that is, up to the first missing one (at most limit + 1).
std::vector<std::string> numbered(const char *pattern, int limit) {
    std::vector<std::string> files;
    int first = 0;
    for (; first < 10; ++first) {
        int h = plat_open(motion_frame_name(pattern, first).c_str());
        if (h >= 0) {
            plat_close(h);
            break;
        }
    }
    if (first == 10) return files;
    for (int i = first; int(files.size()) <= limit; ++i) {
        std::string f = motion_frame_name(pattern, i);
        int h = plat_open(f.c_str());
        if (h < 0) break;
        plat_close(h);
        files.push_back(f);
    }
    return files;
}

// open_source: the job's frames, or null after saying why not.
std::unique_ptr<Source> open_source(const FineJob &job) {
    int limit = job.frame_count ? job.frame_count : MOTION_FRAMES_MAX;
    if (job.scene()) {
        auto scene = std::make_unique<Scene>();
        scene->job = &job;
        scene->name = job.model ? job.model : "--text";
        scene->count = job.frame_count ? job.frame_count : SCENE_FRAMES;
        return scene;
    }
    if (job.frames) {
        auto p = std::make_unique<Pictures>();
        p->name = job.frames;
        if (motion_pattern(job.frames)) {
            p->files = numbered(job.frames, limit);
            if (p->files.empty()) {
                say(report_format(plat_message(T_NO_SEQUENCE), job.frames));
                return nullptr;
            }
        } else {
            std::string text;
            if (!read_whole(job.frames, &text)) {
                say(report_format(plat_message(refusal_text(PICTURE_NOFILE)), job.frames));
                return nullptr;
            }
            if (!motion_list(text, limit, &p->files)) {
                say(report_format(plat_message(T_NOT_LIST), job.frames));
                return nullptr;
            }
            if (p->files.empty()) {
                say(report_format(plat_message(T_NO_FRAMES), job.frames));
                return nullptr;
            }
        }
        if (!job.frame_count && int(p->files.size()) > MOTION_FRAMES_MAX) {
            say(report_format(plat_message(T_TOO_MANY), job.frames, MOTION_FRAMES_MAX));
            return nullptr;
        }
        if (int(p->files.size()) > limit) p->files.resize(size_t(limit));
        p->count = int(p->files.size());
        return p;
    }
    // DEPTH: a still picture, or a film.
    std::string name = job.depth;
    auto still = std::make_unique<Still>();
    still->name = job.depth;
    Refusal why = image_read(name.c_str(), &still->map);
    if (why == PICTURE_OK) {
        still->count = job.frame_count ? job.frame_count : 1;
        return still;
    }
    if (why != PICTURE_KIND) {
        say(report_picture(false, job.depth, PictureRead{why, still->map.w, still->map.h}));
        return nullptr;
    }
    auto film = std::make_unique<Film>();
    film->name = job.depth;
    VideoStatus s = video_open(name.c_str(), &film->v);
    if (s == VIDEO_NOT) {
        say(report_format(plat_message(T_NOT_FILM), job.depth));
        return nullptr;
    }
    if (s != VIDEO_FRAME) {
        say(report_format(
            plat_message(s == VIDEO_MEMORY ? refusal_text(PICTURE_MEMORY) : T_FILM_DAMAGED),
            job.depth));
        return nullptr;
    }
    film->fps = video_fps(film->v);
    film->count = job.frame_count;
    return film;
}

// clock_text: seconds as "1:05" or "1:02:03".
std::string clock_text(double seconds) {
    long s = long(seconds + 0.5);
    char t[32];
    if (s >= 3600)
        std::snprintf(t, sizeof t, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(t, sizeof t, "%ld:%02ld", s / 60, s % 60);
    return t;
}

// Progress: the line on a terminal that says how far the film is, redrawn
// in place; nothing when standard error is not a terminal.
class Progress {
  public:
    explicit Progress(int total) : total_(total), on_(plat_error_terminal()) {}
    void done(int frames) {
        if (!on_) return;
        auto now = std::chrono::steady_clock::now();
        if (frames < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
        shown_ = now;
        double spent = std::chrono::duration<double>(now - start_).count();
        std::string line =
            total_ > 0 ? report_format(plat_message(T_PROGRESS), frames, total_,
                                       clock_text(spent / frames * (total_ - frames)).c_str())
                       : report_format(plat_message(T_PROGRESS_OPEN), frames);
        // Spaces over what a longer line left.
        size_t width = line.size();
        if (line.size() < last_) line.append(last_ - line.size(), ' ');
        last_ = width;
        std::fprintf(stderr, "\rtavrino-convert: %s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void end() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

  private:
    int total_;
    bool on_, drawn_ = false;
    size_t last_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), shown_{};
};

// Slot: one frame on its way, from its depth map to the writer.
struct Slot {
    enum State { FREE, READY, RENDERING, DONE } state = FREE;
    int frame = -1;
    std::vector<uint16_t> z;
    std::vector<uint8_t> rgb;
};

// Pipeline: the frames in flight: the reader fills free slots in order,
// the workers render ready ones, the writer takes rendered ones in order.
// Slots are few, so memory stays at a few frames however long the film.
struct Pipeline {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots;
    bool read_all = false; // the reader has given every frame
    int frames_read = 0;
    bool stop = false; // a failure somewhere: everyone ends
};

ExitCode run(const FineJob &job) {
    const char *out_name = job.output;
    MotionKind kind = motion_kind(out_name);
    if (!motion_encoder_present(kind)) {
        say(report_format(plat_message(T_NO_ENCODER), out_name, motion_encoder(kind),
                          kind == MOTION_WEBM ? "WebM" : "MP4"));
        return EXIT_DEPTH;
    }
    std::vector<uint8_t> tex_rgb;
    FineTexture tex;
    if (!job.dots) {
        Image bg;
        // A texture the fine mode cannot use is refused from its header's
        // sizes (by the layout below), never decoded.
        auto tex_fits = [](int w, int) { return w >= FINE_TEXTURE_MIN && w <= FINE_TEXTURE_MAX; };
        Refusal why = image_read(job.background, &bg, tex_fits);
        if (why != PICTURE_OK && why != PICTURE_RULE) {
            say(report_picture(true, job.background, PictureRead{why, bg.w, bg.h}));
            return EXIT_BACKGROUND;
        }
        if (why == PICTURE_OK) tex_rgb = image_rgb(bg);
        tex.width = bg.w, tex.height = bg.h;
    }
    std::unique_ptr<Source> src = open_source(job);
    if (!src) return EXIT_DEPTH;
    std::vector<uint16_t> z0;
    int w = 0, h = 0;
    Source::Got got = src->depth(&z0, &w, &h);
    if (got == Source::FAILED) return EXIT_DEPTH;
    if (got == Source::END) {
        say(report_format(plat_message(T_NO_FRAMES), src->name.c_str()));
        return EXIT_DEPTH;
    }
    FineDepth shape{w, h, z0.data()};
    if (job.dots) {
        tex.width = job.separation ? job.separation : fine_dots_width(w);
        tex.height = h;
        tex_rgb = fine_dots(job.seed, tex.width, tex.height);
    }
    tex.rgb = tex_rgb.data();
    FineLayout lay;
    if (int why = fine_layout(shape, tex, job.opt, &lay))
        return fine_size_refused(why, job, src->name.c_str(), shape, tex);

    FilmFormat film;
    film.w = lay.width, film.h = lay.height;
    film.fps = job.fps > 0                                                ? job.fps
               : src->fps >= MOTION_FPS_MIN && src->fps <= MOTION_FPS_MAX ? src->fps
                                                                          : 25;
    const int cpus = plat_cpus();
    film.threads = cpus;
    // A GIF's one palette comes from the texture, so that a colour is the
    // same index in every frame and nothing flickers.
    std::vector<uint8_t> tex_index;
    uint8_t pal[256][3];
    if (kind == MOTION_GIF) {
        if (image_quantize(tex.rgb, tex.width, tex.height, &tex_index, pal, &film.ncolours) !=
            PICTURE_OK) {
            say(report_write(out_name, PICTURE_MEMORY));
            return EXIT_DEPTH;
        }
        film.pal = pal;
    }
    std::string cp_out = out_name;
    MotionWriter *writer = nullptr;
    Refusal opened = motion_open(cp_out.c_str(), kind, film, &writer);
    if (opened != PICTURE_OK) {
        say(report_write(out_name, opened));
        return EXIT_DEPTH;
    }

    // Enough slots that every worker has a frame while the writer takes one
    // and the reader fills one.
    const int workers = std::max(1, cpus);
    Pipeline p;
    p.slots.resize(size_t(workers + 2));
    p.slots[0].z = std::move(z0);
    p.slots[0].frame = 0;
    p.slots[0].state = Slot::READY;
    p.frames_read = 1;

    auto texture_of = [&](int frame, std::vector<uint8_t> *own) {
        FineTexture t = tex;
        if (job.fresh_dots && frame > 0) {
            *own = fine_dots(job.seed + uint64_t(frame), tex.width, tex.height);
            t.rgb = own->data();
        }
        return t;
    };
    auto work = [&] {
        FineScratch scratch;
        std::vector<uint8_t> own_dots;
        std::unique_lock<std::mutex> hold(p.lock);
        for (;;) {
            Slot *next = nullptr;
            for (Slot &s : p.slots)
                if (s.state == Slot::READY && (!next || s.frame < next->frame)) next = &s;
            if (p.stop || (!next && p.read_all)) return;
            if (!next) {
                p.changed.wait(hold);
                continue;
            }
            next->state = Slot::RENDERING;
            hold.unlock();
            bool ok = true;
            try {
                next->rgb.resize(size_t(lay.width) * size_t(lay.height) * 3);
                FineDepth map{w, h, next->z.data()};
                fine_rows(map, texture_of(next->frame, &own_dots), job.opt, lay, 0, lay.height,
                          next->rgb.data(), &scratch);
            } catch (const std::bad_alloc &) {
                ok = false;
            }
            hold.lock();
            if (!ok) {
                if (!p.stop) say(report_write(out_name, PICTURE_MEMORY));
                p.stop = true;
            }
            next->state = Slot::DONE;
            p.changed.notify_all();
        }
    };

    int total = src->count;
    Progress progress(total);
    bool wrote_all = true;
    auto write = [&] {
        std::unique_lock<std::mutex> hold(p.lock);
        for (int f = 0;; ++f) {
            Slot &s = p.slots[size_t(f) % p.slots.size()];
            p.changed.wait(hold, [&] {
                return p.stop || (s.frame == f && s.state == Slot::DONE) ||
                       (p.read_all && f >= p.frames_read);
            });
            if (p.stop) return;
            if (p.read_all && f >= p.frames_read) return;
            hold.unlock();
            Refusal r = motion_add(writer, s.rgb.data());
            hold.lock();
            if (r != PICTURE_OK) {
                progress.end();
                say(report_write(out_name, r));
                wrote_all = false;
                p.stop = true;
                p.changed.notify_all();
                return;
            }
            s.state = Slot::FREE;
            p.changed.notify_all();
            progress.done(f + 1);
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) threads.emplace_back(work);
    std::thread writing(write);

    // The reader: this thread, in order, each frame into its slot once the
    // frame that had it is written.
    bool read_ok = true;
    for (int f = 1; total == 0 || f < total; ++f) {
        std::vector<uint16_t> z;
        int fw = 0, fh = 0;
        Source::Got g = src->depth(&z, &fw, &fh);
        if (g == Source::END) break;
        if (g == Source::FRAME && (fw != w || fh != h)) {
            std::unique_lock<std::mutex> hold(p.lock);
            progress.end();
            say(report_format(plat_message(T_SIZES), src->name.c_str(), f + 1, fw, fh, w, h));
            g = Source::FAILED;
        } else if (g == Source::FRAME && f >= MOTION_FRAMES_MAX) {
            std::unique_lock<std::mutex> hold(p.lock);
            progress.end();
            say(report_format(plat_message(T_TOO_MANY), src->name.c_str(), MOTION_FRAMES_MAX));
            g = Source::FAILED;
        }
        if (g == Source::FAILED) {
            read_ok = false;
            break;
        }
        std::unique_lock<std::mutex> hold(p.lock);
        Slot &s = p.slots[size_t(f) % p.slots.size()];
        p.changed.wait(hold, [&] { return p.stop || s.state == Slot::FREE; });
        if (p.stop) break;
        s.z = std::move(z);
        s.frame = f;
        s.state = Slot::READY;
        p.frames_read = f + 1;
        p.changed.notify_all();
    }
    {
        std::unique_lock<std::mutex> hold(p.lock);
        p.read_all = true;
        if (!read_ok) p.stop = true;
        p.changed.notify_all();
    }
    for (std::thread &t : threads) t.join();
    writing.join();
    progress.end();
    if (!read_ok || !wrote_all || p.stop) {
        motion_drop(writer);
        return EXIT_DEPTH;
    }
    Refusal closed = motion_close(writer);
    if (closed != PICTURE_OK) {
        say(report_write(out_name, closed));
        return EXIT_DEPTH;
    }
    return EXIT_WRITTEN;
}

} // namespace

int motion_convert(const FineJob &asked) {
    FineJob job = asked;
    try {
        if (!fine_size_of(&job)) return EXIT_DEPTH;
        return run(job);
    } catch (const std::bad_alloc &) {
        say(report_write(job.output, PICTURE_MEMORY));
        return EXIT_DEPTH;
    }
}
