// The video decoder, kept in a module of its own: FFmpeg drags in about a hundred shared
// libraries whose loading alone costs a start of the program some 50 ms, while most sessions
// never show a video card. video_frames.cpp loads this module on the first video read.
#include "viewing/video_frames.h"
#include "viewing/video_module.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zev {

namespace {

// Deleters that let unique_ptr release each FFmpeg object with its own free function. Most of
// these take a pointer to the pointer, so each deleter frees a local copy of it.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// One clock for the whole read. Read starts it, and the interrupt callback, the strip loop and
// DecodeNext all check it, so opening, probing and decoding share the single budget.
struct Deadline {
    QElapsedTimer clock;
    int budgetMs = 0;
    bool Passed() const { return clock.elapsed() > budgetMs; }
};

// FFmpeg asks this during every blocking read; a damaged file that makes it spin ends here.
int Interrupt(void* opaque) {
    // A non-zero answer makes FFmpeg abandon the blocking call with an error.
    return static_cast<const Deadline*>(opaque)->Passed() ? 1 : 0;
}

// Reads one file once. An instance holds the demuxer, decoder, frame, packet and scaler for a
// single Read call, and their deleters free them when the reader goes away.
class StripReader {
public:
    StripReader(const VideoLimits& limits) : limits_(limits) {}

    std::optional<VideoStrip> Read(const QString& path) {
        deadline_.budgetMs = limits_.timeBudgetMs;
        deadline_.clock.start();
        AVFormatContext* raw = avformat_alloc_context();
        if (raw == nullptr)
            return std::nullopt;
        // The callback is set before opening, so avformat_open_input and the stream probing can
        // already be cut off by the deadline.
        raw->interrupt_callback.callback = Interrupt;
        raw->interrupt_callback.opaque = &deadline_;
        // Probing reads a bounded amount of a file that may not be a video at all.
        raw->probesize = 5 * 1024 * 1024;
        // Measured in AV_TIME_BASE units, so this limits the analysis to five seconds of stream
        // time.
        raw->max_analyze_duration = 5 * AV_TIME_BASE;
        const QByteArray name = QFile::encodeName(path);
        if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0)
            return std::nullopt; // avformat_open_input frees the context on failure
        format_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return std::nullopt;
        const AVCodec* codec = nullptr;
        // Returns the stream index, or a negative error, and sets codec to a decoder for that
        // stream.
        stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || codec == nullptr)
            return std::nullopt;
        AVStream* st = raw->streams[stream_];
        // A cover image stored as a video stream is a still picture, and such a file gives no
        // strip.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return std::nullopt;
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0)
            return std::nullopt;
        codec_->thread_count = 1;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return std::nullopt;
        const int w = st->codecpar->width, h = st->codecpar->height;
        // Sizes are checked before any frame memory is allocated or any frame is decoded.
        if (w <= 0 || h <= 0 || w > limits_.maxDimension || h > limits_.maxDimension)
            return std::nullopt;

        VideoStrip strip;
        strip.FrameSize = QSize(w, h);
        strip.Length = StreamLength(st);
        strip.Step = VideoStep(strip.Length);
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_)
            return std::nullopt;

        // Frame numbers count from 0; the card starts at frame 1 (frame 0 of a one-frame
        // stream, which has no frame 1).
        int target = strip.Length > 1 ? 1 : 0;
        int decoded = -1; // number of the last frame decoded
        while (int(strip.Frames.size()) < limits_.maxFrames && !deadline_.Passed()) {
            // Seeks only when the target lies more than half a step beyond the last decoded frame;
            // nearer targets are reached by decoding on. With Step 100 and frame 1 just shown,
            // target 101 exceeds 1 + 50, so the reader seeks.
            if (strip.Step > 1 && target > decoded + strip.Step / 2)
                SeekTo(st, target, decoded);
            if (!DecodeNext())
                break;
            // Counting on from the last number covers frames with no time stamp. A stamped frame
            // overrides the count, which also corrects the guess SeekTo left after landing on an
            // earlier keyframe.
            ++decoded;
            const qint64 number = FrameNumber(st);
            if (number >= 0)
                decoded = int(std::min<qint64>(number, INT_MAX - 1));
            // Frames before the target, such as those from the keyframe a seek landed on, are
            // decoded but not kept.
            if (decoded < target)
                continue;
            std::optional<InfoCard> card = Card();
            if (!card)
                break;
            strip.Frames.push_back(std::move(*card));
            const int next = NextVideoFrame(target, strip.Step, strip.Length);
            if (next <= target)
                break; // the card wraps here: every frame it plays is read
            target = next;
        }
        if (strip.Frames.empty())
            return std::nullopt;
        // With no length from the stream, one is made up from the frames read, for example two
        // frames at Step 1 give Length 3.
        if (strip.Length <= 0)
            strip.Length = int(strip.Frames.size()) * strip.Step + 1;
        return strip;
    }

private:
    // Prefers the container's frame count. Otherwise it uses duration in seconds times the frame
    // rate: 10 s at 25/1 gives 250. It is 0 when neither is known, and the result is capped at
    // half of INT_MAX.
    static int StreamLength(const AVStream* st) {
        if (st->nb_frames > 0)
            return int(std::min<int64_t>(st->nb_frames, INT_MAX / 2));
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (st->duration > 0 && rate.num > 0 && rate.den > 0) {
            const double seconds = st->duration * av_q2d(st->time_base);
            return int(std::clamp(seconds * av_q2d(rate), 0.0, double(INT_MAX / 2)));
        }
        return 0;
    }

    // The number of the frame just decoded, from its time stamp; -1 when it has none.
    qint64 FrameNumber(const AVStream* st) const {
        // The average rate is preferred, and the base rate is used when no average is set.
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        const int64_t ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE || rate.num <= 0 || rate.den <= 0)
            return -1;
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const double seconds = double(ts - start) * av_q2d(st->time_base);
        // The negated test also rejects NaN.
        if (!(seconds >= 0) || seconds > 1e7)
            return -1;
        // Example: time stamp 90000 with time base 1/90000 and start 0 is 1 s, which at 30/1
        // rounds to frame 30.
        return qint64(std::llround(seconds * av_q2d(rate)));
    }

    // Turns the target frame into a stream time stamp, which is frames times the inverse rate,
    // rescaled to time_base, plus the start. It then seeks back to the keyframe at or before it. A
    // failed seek leaves decoded untouched, and reading simply continues forward.
    void SeekTo(const AVStream* st, int target, int& decoded) {
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return;
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const int64_t ts = start + av_rescale_q(target, av_inv_q(rate), st->time_base);
        if (av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            // Drops frames and packets still held from the old position so they do not come out
            // after the seek.
            avcodec_flush_buffers(codec_.get());
            decoded = target - 1; // corrected by the next frame's time stamp
        }
    }

    // Pulls one frame through FFmpeg's send/receive loop. EAGAIN means the decoder wants input, so
    // one packet is read and fed. At end of input a null packet starts draining, and the decoder
    // then hands out what it still holds. Packets of other streams are dropped. The guard and the
    // deadline bound the loop on files that never yield a frame.
    bool DecodeNext() {
        for (int guard = 0; guard < 100000 && !deadline_.Passed(); ++guard) {
            const int r = avcodec_receive_frame(codec_.get(), frame_.get());
            if (r == 0)
                return true;
            if (r != AVERROR(EAGAIN))
                return false;
            // After the flush packet no more input can be sent, so another EAGAIN ends the read.
            if (draining_)
                return false;
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                draining_ = true;
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            if (packet_->stream_index == stream_)
                avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
        }
        return false;
    }

    // Scales the current frame to RGB32 at the size FitVideoFrame picks. sws_getCachedContext
    // reuses the old scaler when its parameters match, and otherwise frees it and makes a new one,
    // hence the release and then the reset.
    std::optional<InfoCard> Card() {
        const int w = frame_->width, h = frame_->height;
        if (w <= 0 || h <= 0 || w > limits_.maxDimension || h > limits_.maxDimension)
            return std::nullopt;
        const PictureFit fit = FitVideoFrame(QSize(w, h));
        const int tw = fit.Target.width(), th = fit.Target.height();
        scale_.reset(sws_getCachedContext(scale_.release(), w, h, AVPixelFormat(frame_->format), tw, th,
                                          AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale_)
            return std::nullopt;
        InfoCard card;
        card.Image = BlankCard();
        // Writing from bits() with the card's own stride puts the frame at the card's top-left
        // corner, matching the Target rect that starts at 0,0.
        uint8_t* dst[4] = {card.Image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(card.Image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scale_.get(), frame_->data, frame_->linesize, 0, h, dst, dstStride) <= 0)
            return std::nullopt;
        // These tell the drawing side what part of the card the frame fills, as fractions of the
        // card size.
        card.ScaleX = fit.ScaleX;
        card.ScaleY = fit.ScaleY;
        card.UseTextTexture = false;
        return card;
    }

    VideoLimits limits_;
    Deadline deadline_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    std::unique_ptr<SwsContext, ScaleCloser> scale_;
    int stream_ = -1;
    // Set once the demuxer reaches the end and stays set for the rest of the read.
    bool draining_ = false;
};

} // namespace

} // namespace zev

// Exported with default visibility so the loader finds it by name. The caller owns all three
// objects and gets the result through out. FFmpeg logging is silenced so damaged files print
// nothing.
extern "C" __attribute__((visibility("default"))) void
zev_read_video_strip_v1(const QString* path, const zev::VideoLimits* limits,
                        std::optional<zev::VideoStrip>* out) {
    av_log_set_level(AV_LOG_QUIET);
    zev::StripReader reader(*limits);
    *out = reader.Read(*path);
}
