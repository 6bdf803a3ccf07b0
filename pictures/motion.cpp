/*
 * Writes a film frame by frame in the format its kind asks for. motion_open begins a platform
 * stream and sets up the GIF, WebP or libav encoder on it, motion_add passes on one RGB frame and
 * counts it, and motion_close finishes the data and then ends the stream. The three switch on the
 * kind to helpers that share one MotionWriter, and the bytes of a single-file film leave through
 * its write. The frame count is also the clock that timestamps come from. Numbered PNGs use no
 * stream: each frame goes straight to its own file.
 */
#include "pictures/motion.h"

#include "pictures/gif.h"
#include "pictures/image.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns the result of plat_stream_end into a Refusal: 0 is success, 2 a protected file, and
// another value, 1 for instance, gives PICTURE_WRITE.
Refusal replaced(int r) {
    return r == 0 ? PICTURE_OK : r == 2 ? PICTURE_PROTECTED : PICTURE_WRITE;
}

} // namespace

const char *motion_encoder(MotionKind kind) {
    return kind == MOTION_WEBM ? "libvpx-vp9" : kind == MOTION_MP4 ? "libx264" : nullptr;
}

bool motion_encoder_present(MotionKind kind) {
    const char *name = motion_encoder(kind);
    // A null name means no libavcodec encoder is needed, so GIF, WebP and PNG films count as
    // present.
    return !name || avcodec_find_encoder_by_name(name);
}

// MotionWriter: one film being written; each kind fills in its part.
struct MotionWriter {
    MotionKind kind = MOTION_NONE;
    // A copy, but its pal is still the caller's pointer: gif_add reads it for each frame, so the
    // palette must live until the last one is added.
    FilmFormat shape;
    std::string name; // the film's, or the pattern, as the file services take names
    int frames = 0;   // added so far
    int h = -1;       // the stream, for a single-file film
    long pos = 0, size = 0;

    // GIF
    GifWriter *gif = nullptr;
    std::vector<uint8_t> index;

    // WebP
    WebPAnimEncoder *webp = nullptr;
    WebPConfig webp_config;

    // WebM and MP4
    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *enc = nullptr;
    AVStream *st = nullptr;
    SwsContext *sws = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool header = false;
    std::vector<uint8_t> padded; // a frame made even in both sizes for 4:2:0

    // Copes with a half-opened writer, since each part is freed only if it is there. The muxer
    // goes before the AVIOContext it points to, and the stream after both. libavformat leaves
    // custom I/O to its caller, and may have replaced the buffer av_open allocated, so the one to
    // free is taken from io.
    ~MotionWriter() {
        if (gif) gif_drop(gif);
        if (webp) WebPAnimEncoderDelete(webp);
        if (enc) avcodec_free_context(&enc);
        if (fmt) avformat_free_context(fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (h >= 0) plat_stream_drop(h);
    }

    // write: n bytes at the stream's position.
    bool write(const void *p, long n) {
        if (plat_stream_write(h, p, n) != 0) return false;
        pos += n;
        // Writing over earlier bytes must not shrink the size: at pos 40 of 1000, 8 bytes leave
        // pos at 48 and size at 1000.
        if (pos > size) size = pos;
        return true;
    }
};

namespace {

// ---- GIF ----------------------------------------------------------------------

bool gif_out(void *user, const uint8_t *p, int n) {
    return static_cast<MotionWriter *>(user)->write(p, n);
}

Refusal gif_open(MotionWriter *m) {
    return gif_begin(gif_out, m, m->shape.w, m->shape.h, m->shape.pal, m->shape.ncolours, &m->gif);
}

Refusal gif_add(MotionWriter *m, const uint8_t *rgb) {
    const FilmFormat &s = m->shape;
    Refusal r = image_remap(rgb, s.w, s.h, s.pal, s.ncolours, &m->index);
    if (r != PICTURE_OK) return r;
    // Delays are hundredths of a second: each frame ends where its share of
    // the whole time does, so that 30 frames a second keep their pace.
    auto at = [&](int i) { return int(std::lround(100.0 * i / s.fps)); };
    // At 30 frames a second the ends round to 3, 7 and 10, so the delays are 3, 4 and 3; a fixed 3
    // would run fast.
    return gif_frame(m->gif, m->index.data(), at(m->frames + 1) - at(m->frames));
}

Refusal gif_close(MotionWriter *m) {
    GifWriter *g = m->gif;
    // Cleared first, so that the destructor does not hand the same GIF to gif_drop as well, even
    // when gif_end fails.
    m->gif = nullptr;
    return gif_end(g);
}

// ---- WebP ---------------------------------------------------------------------

int webp_ms(const MotionWriter *m, int i) {
    // Rounds the time since the start, not each frame's length, so errors do not add up: 30 a
    // second gives 0, 33, 67 and 100.
    return int(std::lround(1000.0 * i / m->shape.fps));
}

Refusal webp_open(MotionWriter *m) {
    WebPAnimEncoderOptions o;
    if (!WebPAnimEncoderOptionsInit(&o) || !WebPConfigInit(&m->webp_config)) return PICTURE_MEMORY;
    o.anim_params.loop_count = 0; // for ever
    // Each frame whole: the encoder's search for the part that changed
    // would cost more than it saves on a stereogram, where most pixels move.
    o.minimize_size = 0;
    o.allow_mixed = 0;
    m->webp_config.quality = 90;
    m->webp_config.method = 2;
    // A switch, not a count: 4 threads give 1 here, and 1 gives 0.
    m->webp_config.thread_level = m->shape.threads > 1;
    m->webp = WebPAnimEncoderNew(m->shape.w, m->shape.h, &o);
    return m->webp ? PICTURE_OK : PICTURE_MEMORY;
}

Refusal webp_add(MotionWriter *m, const uint8_t *rgb) {
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return PICTURE_MEMORY;
    pic.width = m->shape.w, pic.height = m->shape.h;
    // Set before the import, which would otherwise store subsampled YUV instead of ARGB.
    pic.use_argb = 1;
    bool ok = WebPPictureImportRGB(&pic, rgb, m->shape.w * 3) &&
              WebPAnimEncoderAdd(m->webp, &pic, webp_ms(m, m->frames), &m->webp_config);
    WebPPictureFree(&pic);
    return ok ? PICTURE_OK : PICTURE_MEMORY;
}

Refusal webp_close(MotionWriter *m) {
    WebPData data;
    WebPDataInit(&data);
    // The null frame carries only the end time, which gives the last frame its length: ten frames
    // at 25 a second start at 0 to 360 ms and end at 400.
    bool ok = WebPAnimEncoderAdd(m->webp, nullptr, webp_ms(m, m->frames), nullptr) &&
              WebPAnimEncoderAssemble(m->webp, &data);
    if (!ok) return PICTURE_MEMORY;
    bool written = m->write(data.bytes, long(data.size));
    WebPDataClear(&data);
    return written ? PICTURE_OK : PICTURE_WRITE;
}

// ---- WebM and MP4 -------------------------------------------------------------

int av_out(void *o, uint8_t *p, int n) {
    auto *m = static_cast<MotionWriter *>(o);
    return m->write(p, n) ? n : AVERROR(EIO);
}

int64_t av_seek(void *o, int64_t off, int whence) {
    auto *m = static_cast<MotionWriter *>(o);
    // AVSEEK_FORCE is a flag mixed into whence; left in, it would spoil the comparisons below.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return m->size;
    int64_t to = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->size + off;
    // pos changes only once plat_seek has landed where it was asked to, so it keeps matching the
    // stream.
    if (to < 0 || plat_seek(m->h, long(to)) != long(to)) return AVERROR(EIO);
    m->pos = long(to);
    return to;
}

// even: the size a 4:2:0 frame needs, one more for an odd one.
int even(int v) {
    // The low bit is 1 for an odd size: 101 gives 102, and 100 stays.
    return v + (v & 1);
}

Refusal av_open(MotionWriter *m) {
    const FilmFormat &s = m->shape;
    const AVCodec *codec = avcodec_find_encoder_by_name(motion_encoder(m->kind));
    if (!codec) return PICTURE_WRITE; // the caller asked motion_encoder_present first
    if (avformat_alloc_output_context2(&m->fmt, nullptr, m->kind == MOTION_WEBM ? "webm" : "mp4",
                                       nullptr) < 0)
        return PICTURE_MEMORY;
    constexpr int IO_BUFFER = 1 << 16;
    auto *buf = static_cast<uint8_t *>(av_malloc(IO_BUFFER));
    if (!buf) return PICTURE_MEMORY;
    m->io = avio_alloc_context(buf, IO_BUFFER, 1, m, nullptr, av_out, av_seek);
    if (!m->io) {
        // No AVIOContext took the buffer over, so the destructor could not find it.
        av_free(buf);
        return PICTURE_MEMORY;
    }
    m->fmt->pb = m->io;
    m->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m->enc = avcodec_alloc_context3(codec);
    m->st = avformat_new_stream(m->fmt, nullptr);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->enc || !m->st || !m->frame || !m->packet) return PICTURE_MEMORY;
    // The time base is the length of one frame, so that a frame's number can be its pts: 25 a
    // second gives 25/1 and a base of 1/25.
    AVRational rate = av_d2q(s.fps, 100000);
    m->enc->width = even(s.w);
    m->enc->height = even(s.h);
    m->enc->pix_fmt = AV_PIX_FMT_YUV420P; // what every player plays
    m->enc->time_base = av_inv_q(rate);
    m->enc->framerate = rate;
    m->enc->gop_size = int(std::lround(s.fps * 2));
    m->enc->thread_count = s.threads;
    // The matrix and range swscale converts to when told nothing else. These fields only label the
    // stream, so they must agree with the scaler or players show shifted colours.
    m->enc->colorspace = AVCOL_SPC_BT470BG;
    m->enc->color_range = AVCOL_RANGE_MPEG;
    // Such containers, MP4 among them, keep the codec's headers once for the whole file. The flag
    // must be set before avcodec_open2 to take effect.
    if (m->fmt->oformat->flags & AVFMT_GLOBALHEADER) m->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *o = nullptr;
    // Quality over size: a stereogram's fine texture is what the eyes fuse,
    // and what a coarse encoding smears first. At crf 4 each frame decodes
    // back to depth within a tenth of its still's error, even with fresh
    // dots every frame (bench/motion/depth.sh).
    if (m->kind == MOTION_WEBM) {
        // At a bit rate of 0 libvpx-vp9 holds the quality crf asks for; a higher figure would put
        // a ceiling on the rate.
        m->enc->bit_rate = 0;
        av_dict_set(&o, "crf", "4", 0);
        av_dict_set(&o, "deadline", "realtime", 0);
        av_dict_set(&o, "cpu-used", "8", 0);
        av_dict_set(&o, "row-mt", "1", 0);
        av_dict_set(&o, "lag-in-frames", "0", 0);
    } else {
        av_dict_set(&o, "preset", "veryfast", 0);
        av_dict_set(&o, "crf", "18", 0);
    }
    int r = avcodec_open2(m->enc, codec, &o);
    av_dict_free(&o);
    if (r < 0) return PICTURE_MEMORY;
    if (avcodec_parameters_from_context(m->st->codecpar, m->enc) < 0) return PICTURE_MEMORY;
    // Only a wish: avformat_write_header may choose another base, which is why av_drain rescales.
    m->st->time_base = m->enc->time_base;
    m->st->avg_frame_rate = rate;
    m->st->r_frame_rate = rate;
    if (avformat_write_header(m->fmt, nullptr) < 0) return PICTURE_WRITE;
    m->header = true;
    m->frame->format = m->enc->pix_fmt;
    m->frame->width = m->enc->width;
    m->frame->height = m->enc->height;
    if (av_frame_get_buffer(m->frame, 0) < 0) return PICTURE_MEMORY;
    m->sws = sws_getContext(m->enc->width, m->enc->height, AV_PIX_FMT_RGB24, m->enc->width,
                            m->enc->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND,
                            nullptr, nullptr, nullptr);
    if (!m->sws) return PICTURE_MEMORY;
    return PICTURE_OK;
}

// av_drain: every packet the encoder has ready, into the file.
Refusal av_drain(MotionWriter *m) {
    for (;;) {
        int r = avcodec_receive_packet(m->enc, m->packet);
        // EAGAIN, the encoder wanting more input, ends a drain between frames; AVERROR_EOF ends
        // the one after av_close has sent the null frame.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return PICTURE_OK;
        if (r < 0) return PICTURE_WRITE;
        // From the encoder's units to the stream's: with bases of 1/25 and 1/1000, pts 3 becomes
        // 120.
        av_packet_rescale_ts(m->packet, m->enc->time_base, m->st->time_base);
        m->packet->stream_index = m->st->index;
        r = av_interleaved_write_frame(m->fmt, m->packet);
        av_packet_unref(m->packet);
        if (r < 0) return PICTURE_WRITE;
    }
}

Refusal av_add(MotionWriter *m, const uint8_t *rgb) {
    const FilmFormat &s = m->shape;
    int w = m->enc->width, h = m->enc->height;
    const uint8_t *src = rgb;
    if (w != s.w || h != s.h) {
        // An odd size gets its last column and row again.
        m->padded.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y) {
            // For 5 x 3 padded to 6 x 4, row 3 reads row 2 again, and bytes 15 to 17 of each row
            // repeat bytes 12 to 14, the fifth pixel.
            const uint8_t *from = rgb + size_t(std::min(y, s.h - 1)) * size_t(s.w) * 3;
            uint8_t *to = m->padded.data() + size_t(y) * size_t(w) * 3;
            std::memcpy(to, from, size_t(s.w) * 3);
            if (w != s.w) std::memcpy(to + size_t(s.w) * 3, from + size_t(s.w - 1) * 3, 3);
        }
        src = m->padded.data();
    }
    // The encoder may still hold the last frame's buffer; the frame then gets a new one, so that
    // sws_scale does not draw over pixels still in use.
    if (av_frame_make_writable(m->frame) < 0) return PICTURE_MEMORY;
    const uint8_t *planes[1] = {src};
    int strides[1] = {w * 3};
    sws_scale(m->sws, planes, strides, 0, h, m->frame->data, m->frame->linesize);
    m->frame->pts = m->frames;
    if (avcodec_send_frame(m->enc, m->frame) < 0) return PICTURE_WRITE;
    return av_drain(m);
}

Refusal av_close(MotionWriter *m) {
    // Sending no frame ends the input, so that the drain collects the packets held back. They must
    // be written before the trailer, which completes the container.
    if (avcodec_send_frame(m->enc, nullptr) < 0) return PICTURE_WRITE;
    Refusal r = av_drain(m);
    if (r != PICTURE_OK) return r;
    if (av_write_trailer(m->fmt) < 0) return PICTURE_WRITE;
    avio_flush(m->io);
    // avio_flush returns nothing, so a failed last write shows only in io->error.
    return m->io->error < 0 ? PICTURE_WRITE : PICTURE_OK;
}

} // namespace

Refusal motion_open(const char *name, MotionKind kind, const FilmFormat &shape,
                    MotionWriter **out) {
    *out = nullptr;
    av_log_set_level(AV_LOG_QUIET); // the tool says in its own words what failed
    // Owned here until release, so an early return destroys the writer and drops the stream it
    // began.
    auto m = std::make_unique<MotionWriter>();
    m->kind = kind;
    m->shape = shape;
    m->name = name;
    if (kind == MOTION_NONE) return PICTURE_WRITE;
    // Begun before the switch, because avformat_write_header can already send bytes to it.
    if (kind != MOTION_PNGS) {
        m->h = plat_stream_begin(name);
        if (m->h < 0) return PICTURE_WRITE;
    }
    Refusal r = PICTURE_OK;
    switch (kind) {
    case MOTION_GIF:
        r = gif_open(m.get());
        break;
    case MOTION_WEBP:
        r = webp_open(m.get());
        break;
    case MOTION_WEBM:
    case MOTION_MP4:
        r = av_open(m.get());
        break;
    default:
        break;
    }
    if (r != PICTURE_OK) return r;
    *out = m.release();
    return PICTURE_OK;
}

Refusal motion_add(MotionWriter *m, const uint8_t *rgb) {
    Refusal r = PICTURE_OK;
    switch (m->kind) {
    case MOTION_GIF:
        r = gif_add(m, rgb);
        break;
    case MOTION_WEBP:
        r = webp_add(m, rgb);
        break;
    case MOTION_WEBM:
    case MOTION_MP4:
        r = av_add(m, rgb);
        break;
    case MOTION_PNGS:
        // Frames are counted from 0 but files from 1: "out%04d.png" gives out0001.png first.
        r = image_write_png(motion_frame_name(m->name.c_str(), m->frames + 1).c_str(), m->shape.w,
                            m->shape.h, rgb);
        break;
    case MOTION_NONE:
        r = PICTURE_WRITE;
        break;
    }
    // A failed frame is not counted, so frames stays the index of the next one, from which the
    // helpers work out its time.
    if (r == PICTURE_OK) ++m->frames;
    return r;
}

Refusal motion_close(MotionWriter *m) {
    std::unique_ptr<MotionWriter> gone(m);
    Refusal r = PICTURE_OK;
    switch (m->kind) {
    case MOTION_GIF:
        r = gif_close(m);
        break;
    case MOTION_WEBP:
        r = webp_close(m);
        break;
    case MOTION_WEBM:
    case MOTION_MP4:
        r = av_close(m);
        break;
    default:
        break;
    }
    // After a failure h is still set, so the destructor drops the stream and the unfinished film
    // does not take the name's place. A PNG film has no stream to end.
    if (r != PICTURE_OK || m->h < 0) return r;
    int h = m->h;
    // Cleared so that the destructor does not drop a stream that plat_stream_end has already dealt
    // with.
    m->h = -1;
    return replaced(plat_stream_end(h));
}

void motion_drop(MotionWriter *m) {
    delete m;
}
