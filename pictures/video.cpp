/*
 * Reads a film one frame at a time as 8-bit RGB, from a file or from a block of memory. video_open
 * and video_open_memory set the source, and open_reader builds the libav chain on it: an
 * AVIOContext that calls read_bytes and seek_bytes, a demuxer and a decoder. video_next then feeds
 * packets in until a frame comes out, which to_rgb turns into an Image. All state lives in one
 * VideoReader, whose destructor cleans up after a failed open and video_close alike.
 */
#include "pictures/video.h"

#include "pictures/image.h"

#include "platform/platform.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// VideoReader: a film open for reading, from a file or from memory.
struct VideoReader {
    int h = -1; // the file, or -1 for memory
    // Borrowed, not copied: the caller's memory must outlive the reader.
    const uint8_t *data = nullptr;
    size_t n = 0;    // memory: its size
    size_t at = 0;   // the position in the file or the memory
    long length = 0; // file: its size
    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *dec = nullptr;
    SwsContext *sws = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    bool flushed = false; // the decoder was told the packets are over

    // Works at whatever stage an open stopped. The demuxer is closed before the AVIOContext it
    // reads through; closing it leaves custom I/O alone, so io and its current buffer are freed
    // here.
    ~VideoReader() {
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (h >= 0) plat_close(h);
    }
};

namespace {

int read_bytes(void *o, uint8_t *buf, int size) {
    auto *v = static_cast<VideoReader *>(o);
    if (v->h >= 0) {
        long got = plat_read(v->h, buf, size);
        // Counted for a file too, because seek_bytes measures SEEK_CUR from it.
        if (got > 0) v->at += size_t(got);
        return got > 0 ? int(got) : got == 0 ? AVERROR_EOF : AVERROR(EIO);
    }
    size_t left = v->n - v->at;
    // The end must be reported as AVERROR_EOF, not as 0 bytes. With n 100 and at 90, a request for
    // 32 copies 10 and the next one ends here.
    if (!left) return AVERROR_EOF;
    size_t take = left < size_t(size) ? left : size_t(size);
    std::memcpy(buf, v->data + v->at, take);
    v->at += take;
    return int(take);
}

int64_t seek_bytes(void *o, int64_t off, int whence) {
    auto *v = static_cast<VideoReader *>(o);
    whence &= ~AVSEEK_FORCE;
    int64_t size = v->h >= 0 ? v->length : int64_t(v->n);
    if (whence == AVSEEK_SIZE) return size;
    int64_t now = int64_t(v->at);
    int64_t to = whence == SEEK_SET ? off : whence == SEEK_CUR ? now + off : size + off;
    // The end itself is a valid position. In 1000 bytes, SEEK_END with -100 gives 900, and with 1
    // it is refused.
    if (to < 0 || to > size) return AVERROR(EINVAL);
    if (v->h >= 0) {
        if (plat_seek(v->h, long(to)) != long(to)) return AVERROR(EIO);
    }
    v->at = size_t(to);
    return to;
}

// The demuxers tried: the films people have. Others (a playlist that names
// files or addresses, raw streams) are not films of depth maps.
const char DEMUXERS[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,gif,avi";

VideoStatus open_reader(std::unique_ptr<VideoReader> v, VideoReader **out) {
    *out = nullptr;
    av_log_set_level(AV_LOG_QUIET); // the tool says in its own words what failed
    constexpr int IO_BUFFER = 1 << 15;
    auto *buf = static_cast<uint8_t *>(av_malloc(IO_BUFFER));
    if (!buf) return VIDEO_MEMORY;
    // The callbacks get the reader's address, which the release below does not change, so it stays
    // good in the caller's hands.
    v->io = avio_alloc_context(buf, IO_BUFFER, 0, v.get(), read_bytes, nullptr, seek_bytes);
    if (!v->io) {
        av_free(buf);
        return VIDEO_MEMORY;
    }
    v->fmt = avformat_alloc_context();
    if (!v->fmt) return VIDEO_MEMORY;
    v->fmt->pb = v->io;
    v->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary *o = nullptr;
    av_dict_set(&o, "format_whitelist", DEMUXERS, 0);
    int r = avformat_open_input(&v->fmt, nullptr, nullptr, &o);
    av_dict_free(&o);
    if (r < 0) return VIDEO_NOT; // fmt was freed
    if (avformat_find_stream_info(v->fmt, nullptr) < 0) return VIDEO_DAMAGED;
    const AVCodec *codec = nullptr;
    v->stream = av_find_best_stream(v->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // A film with no video stream, sound alone for instance, is VIDEO_NOT; one whose video has no
    // decoder in this libavcodec is VIDEO_DAMAGED.
    if (v->stream < 0 || !codec)
        return v->stream == AVERROR_STREAM_NOT_FOUND ? VIDEO_NOT : VIDEO_DAMAGED;
    v->dec = avcodec_alloc_context3(codec);
    v->packet = av_packet_alloc();
    v->frame = av_frame_alloc();
    if (!v->dec || !v->packet || !v->frame) return VIDEO_MEMORY;
    if (avcodec_parameters_to_context(v->dec, v->fmt->streams[v->stream]->codecpar) < 0)
        return VIDEO_DAMAGED;
    v->dec->thread_count = 1;
    if (avcodec_open2(v->dec, codec, nullptr) < 0) return VIDEO_DAMAGED;
    *out = v.release();
    return VIDEO_FRAME;
}

// to_rgb: the decoded frame as 8-bit RGB.
VideoStatus to_rgb(VideoReader *v, Image *im) {
    const AVFrame *f = v->frame;
    if (f->width <= 0 || f->height <= 0) return VIDEO_DAMAGED;
    // Checked for each frame, before its pixels are allocated, because the size can change within
    // a stream. The cached scaler below is then rebuilt, and otherwise kept.
    if (f->width > IMAGE_SIZE_MAX || f->height > IMAGE_SIZE_MAX) return VIDEO_TOO_BIG;
    v->sws = sws_getCachedContext(v->sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                  f->height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND,
                                  nullptr, nullptr, nullptr);
    if (!v->sws) return VIDEO_DAMAGED;
    *im = Image();
    im->w = f->width, im->h = f->height, im->channels = 3, im->bits = 8, im->kind = "video";
    try {
        im->px.resize(size_t(f->width) * size_t(f->height) * 3);
    } catch (const std::bad_alloc &) {
        // The image has its sizes by now but not its pixels, so it is to be used only after
        // VIDEO_FRAME.
        return VIDEO_MEMORY;
    }
    uint8_t *planes[1] = {im->px.data()};
    int strides[1] = {f->width * 3};
    if (sws_scale(v->sws, f->data, f->linesize, 0, f->height, planes, strides) != f->height)
        return VIDEO_DAMAGED;
    return VIDEO_FRAME;
}

} // namespace

VideoStatus video_open(const char *name, VideoReader **out) {
    *out = nullptr;
    auto v = std::make_unique<VideoReader>();
    v->h = plat_open(name);
    if (v->h < 0) return VIDEO_NOT;
    v->length = plat_length(v->h);
    // seek_bytes needs the length for its bounds, so a file that cannot give one is turned away.
    if (v->length < 0) return VIDEO_NOT;
    return open_reader(std::move(v), out);
}

VideoStatus video_open_memory(const uint8_t *data, size_t n, VideoReader **out) {
    auto v = std::make_unique<VideoReader>();
    // h stays -1, which sends read_bytes and seek_bytes to the memory.
    v->data = data, v->n = n;
    return open_reader(std::move(v), out);
}

double video_fps(const VideoReader *v) {
    AVRational r = v->fmt->streams[v->stream]->avg_frame_rate;
    // The average rate is preferred, and the result is 0 when neither is usable. 30000/1001 gives
    // about 29.97.
    if (r.num <= 0 || r.den <= 0) r = v->fmt->streams[v->stream]->r_frame_rate;
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
}

// Asks the decoder first, since a packet may yield no frame or several; only on EAGAIN is another
// packet read.
VideoStatus video_next(VideoReader *v, Image *frame) {
    for (;;) {
        int r = avcodec_receive_frame(v->dec, v->frame);
        if (r == 0) {
            VideoStatus s = to_rgb(v, frame);
            av_frame_unref(v->frame);
            return s;
        }
        if (r == AVERROR_EOF) return VIDEO_END;
        if (r != AVERROR(EAGAIN)) return VIDEO_DAMAGED;
        if (v->flushed) return VIDEO_END;
        r = av_read_frame(v->fmt, v->packet);
        if (r == AVERROR_EOF) {
            v->flushed = true;
            // The null packet makes the decoder give up the frames it still holds; later rounds
            // and calls collect them until AVERROR_EOF.
            if (avcodec_send_packet(v->dec, nullptr) < 0) return VIDEO_END;
            continue;
        }
        if (r < 0) return VIDEO_DAMAGED;
        // Packets of other streams, such as sound, are released unread.
        if (v->packet->stream_index == v->stream) {
            r = avcodec_send_packet(v->dec, v->packet);
            av_packet_unref(v->packet);
            if (r < 0 && r != AVERROR(EAGAIN)) return VIDEO_DAMAGED;
        } else {
            av_packet_unref(v->packet);
        }
    }
}

void video_close(VideoReader *v) {
    delete v;
}
