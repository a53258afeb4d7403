#include "kaframework/media/MovieDecoder.h"

#include "kaframework/ios/KaLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace media {
namespace {

// The containers and codecs a movie of ours may use; anything else is refused before it is decoded.
constexpr const char* kMovieContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
constexpr AVCodecID kMovieVideoCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9};
constexpr AVCodecID kMovieSoundCodecs[] = {AV_CODEC_ID_AAC,  AV_CODEC_ID_MP3,       AV_CODEC_ID_VORBIS,
                                           AV_CODEC_ID_OPUS, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_F32LE};
constexpr int kMovieIoBufferBytes = 32 * 1024;
constexpr int kMovieMaxStreams = 16;
constexpr int kMovieMaxSoundSamples = 1 << 16;
constexpr int kMovieMaxDrainSteps = 1 << 16;

bool movieCodecAllowed(AVCodecID id, const AVCodecID* first, const AVCodecID* last) {
    return std::find(first, last, id) != last;
}

// FFmpeg's own messages would repeat what our one line says, once per packet.
void quietMovieLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The bytes the container reads: a file (bounded by the size it had when opened) or a copy in memory.
struct MovieSource {
    FILE* file = nullptr;
    std::vector<uint8_t> bytes;
    int64_t size = 0;
    int64_t position = 0;

    ~MovieSource() {
        if (file) {
            std::fclose(file);
        }
    }

    int read(uint8_t* out, int wanted) {
        const int64_t left = size - position;
        if (left <= 0) {
            return AVERROR_EOF;
        }
        const int n = static_cast<int>(std::min<int64_t>(left, wanted));
        size_t got = 0;
        if (file) {
            got = std::fread(out, 1, static_cast<size_t>(n), file);
        } else {
            std::memcpy(out, bytes.data() + position, static_cast<size_t>(n));
            got = static_cast<size_t>(n);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        position += static_cast<int64_t>(got);
        return static_cast<int>(got);
    }

    int64_t seek(int64_t offset, int whence) {
        if (whence & AVSEEK_SIZE) {
            return size;
        }
        int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || target > size) {
            return AVERROR(EINVAL);
        }
        if (file && std::fseek(file, static_cast<long>(target), SEEK_SET) != 0) {
            return AVERROR(EIO);
        }
        position = target;
        return target;
    }
};

int movieRead(void* opaque, uint8_t* out, int wanted) {
    return static_cast<MovieSource*>(opaque)->read(out, wanted);
}

int64_t movieSeek(void* opaque, int64_t offset, int whence) {
    return static_cast<MovieSource*>(opaque)->seek(offset, whence);
}

} // namespace

struct MovieDecoder::State {
    std::string name;
    MovieSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    int videoStream = -1;
    int soundStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* samples = nullptr;
    SwsContext* scaler = nullptr;
    int64_t packets = 0;
    int errorsInRow = 0;
    bool readEnded = false;
    bool videoEnded = false;
    bool soundEnded = false;
    int drainSteps = 0;
    double lastPts = -1;
    double frameStep = 1.0 / 30;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&samples);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    double seconds(int64_t stamp, int stream) const {
        const AVStream* s = format->streams[stream];
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return static_cast<double>(stamp - start) * av_q2d(s->time_base);
    }
};

MovieDecoder::MovieDecoder(MovieLimits limits) : limits_(limits) {}

MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
        KaLog::error("Movie %s: %s", state_ ? state_->name.c_str() : "?", why.c_str());
    }
    return false;
}

bool MovieDecoder::openFile(const std::string& path) {
    state_ = std::make_unique<State>();
    state_->name = path;
    error_.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail("no such file");
    }
    if (static_cast<uint64_t>(info.st_size) > limits_.maxFileBytes) {
        return fail("file of " + std::to_string(info.st_size) + " bytes is over the limit");
    }
    state_->source.file = std::fopen(path.c_str(), "rb");
    if (!state_->source.file) {
        return fail("cannot be opened");
    }
    state_->source.size = static_cast<int64_t>(info.st_size);
    return openCommon(path);
}

bool MovieDecoder::openBytes(const uint8_t* data, size_t size) {
    state_ = std::make_unique<State>();
    state_->name = "in memory";
    error_.clear();
    if (size > limits_.maxFileBytes) {
        return fail("movie of " + std::to_string(size) + " bytes is over the limit");
    }
    state_->source.bytes.assign(data, data + size);
    state_->source.size = static_cast<int64_t>(size);
    return openCommon(state_->name);
}

bool MovieDecoder::openCommon(const std::string& name) {
    quietMovieLibraries();
    State& s = *state_;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kMovieIoBufferBytes));
    s.io = avio_alloc_context(buffer, kMovieIoBufferBytes, 0, &s.source, movieRead, nullptr, movieSeek);
    if (!s.io) {
        av_free(buffer);
        return fail("no memory for reading");
    }
    s.format = avformat_alloc_context();
    if (!s.format) {
        return fail("no memory for the container");
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->max_streams = kMovieMaxStreams;
    s.format->probesize = 1 << 20;
    s.format->max_analyze_duration = 5 * AV_TIME_BASE;
    s.format->format_whitelist = av_strdup(kMovieContainers);
    if (avformat_open_input(&s.format, name.c_str(), nullptr, nullptr) < 0) {
        // On failure the context is freed by FFmpeg; our reader stays ours.
        s.format = nullptr;
        return fail("not a movie container we read");
    }
    if (avformat_find_stream_info(s.format, nullptr) < 0) {
        return fail("its streams cannot be read");
    }
    s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0) {
        return fail("no picture stream");
    }
    const AVCodecParameters* vp = s.format->streams[s.videoStream]->codecpar;
    if (!movieCodecAllowed(vp->codec_id, std::begin(kMovieVideoCodecs), std::end(kMovieVideoCodecs))) {
        return fail(std::string("picture codec ") + avcodec_get_name(vp->codec_id) + " is not one we play");
    }
    if (vp->width <= 0 || vp->height <= 0 || vp->width > limits_.maxWidth || vp->height > limits_.maxHeight) {
        return fail("picture size " + std::to_string(vp->width) + "x" + std::to_string(vp->height) +
                    " is outside the limits");
    }
    const AVCodec* videoCodec = avcodec_find_decoder(vp->codec_id);
    s.video = videoCodec ? avcodec_alloc_context3(videoCodec) : nullptr;
    if (!s.video || avcodec_parameters_to_context(s.video, vp) < 0) {
        return fail("no decoder for its pictures");
    }
    // One core: the movie shares the machine with the game's frame loop.
    s.video->thread_count = 1;
    if (avcodec_open2(s.video, videoCodec, nullptr) < 0) {
        return fail("its picture decoder does not open");
    }
    const AVRational rate = av_guess_frame_rate(s.format, s.format->streams[s.videoStream], nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) < 1000) {
        s.frameStep = 1.0 / av_q2d(rate);
    }

    const int soundStream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoStream, nullptr, 0);
    if (soundStream >= 0) {
        const AVCodecParameters* ap = s.format->streams[soundStream]->codecpar;
        const AVCodec* soundCodec = avcodec_find_decoder(ap->codec_id);
        if (!movieCodecAllowed(ap->codec_id, std::begin(kMovieSoundCodecs), std::end(kMovieSoundCodecs)) ||
            !soundCodec || ap->sample_rate <= 0 || ap->sample_rate > 192000 || ap->ch_layout.nb_channels <= 0) {
            KaLog::warning("Movie %s: its sound (%s) is not one we play; the pictures play silent", name.c_str(),
                           avcodec_get_name(ap->codec_id));
        } else {
            s.sound = avcodec_alloc_context3(soundCodec);
            if (s.sound && avcodec_parameters_to_context(s.sound, ap) >= 0 &&
                avcodec_open2(s.sound, soundCodec, nullptr) >= 0) {
                s.soundStream = soundStream;
            } else {
                avcodec_free_context(&s.sound);
                KaLog::warning("Movie %s: its sound decoder does not open; the pictures play silent", name.c_str());
            }
        }
    }
    s.soundEnded = s.soundStream < 0;
    s.packet = av_packet_alloc();
    s.picture = av_frame_alloc();
    s.samples = av_frame_alloc();
    if (!s.packet || !s.picture || !s.samples) {
        return fail("no memory for decoding");
    }
    return true;
}

namespace {

// Samples of any common layout to 16-bit interleaved, at most two channels (the rest are dropped).
bool movieSamplesToS16(const AVFrame* f, MovieSound& out) {
    const int channels = std::min(f->ch_layout.nb_channels, 2);
    const int n = f->nb_samples;
    const auto format = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int allChannels = f->ch_layout.nb_channels;
    out.samples.resize(static_cast<size_t>(n) * static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < n; ++i) {
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * allChannels + c;
            float v = 0;
            switch (format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                out.samples[static_cast<size_t>(i * channels + c)] =
                    reinterpret_cast<const int16_t*>(f->extended_data[plane])[index];
                continue;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                out.samples[static_cast<size_t>(i * channels + c)] =
                    static_cast<int16_t>(reinterpret_cast<const int32_t*>(f->extended_data[plane])[index] >> 16);
                continue;
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                v = reinterpret_cast<const float*>(f->extended_data[plane])[index];
                break;
            default:
                return false;
            }
            v = std::clamp(v, -1.0f, 1.0f);
            out.samples[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(v * 32767.0f);
        }
    }
    out.channels = channels;
    out.rate = f->sample_rate;
    return true;
}

} // namespace

MovieDecoder::Step MovieDecoder::next(MovieFrame& frame, MovieSound& sound) {
    if (!state_ || !state_->packet || failed()) {
        return Step::End;
    }
    State& s = *state_;
    while (true) {
        if (!s.videoEnded) {
            const int rc = avcodec_receive_frame(s.video, s.picture);
            if (rc == 0) {
                const int w = s.picture->width, h = s.picture->height;
                if (w <= 0 || h <= 0 || w > limits_.maxWidth || h > limits_.maxHeight) {
                    fail("a picture of " + std::to_string(w) + "x" + std::to_string(h) + " is outside the limits");
                    return Step::End;
                }
                // Even sizes: the texture keeps its rows and columns in pairs.
                const int ow = (w + 1) & ~1, oh = (h + 1) & ~1;
                s.scaler = sws_getCachedContext(s.scaler, w, h, static_cast<AVPixelFormat>(s.picture->format), ow, oh,
                                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!s.scaler) {
                    fail("its picture format cannot be converted");
                    return Step::End;
                }
                frame.width = ow;
                frame.height = oh;
                frame.rgba.resize(static_cast<size_t>(ow) * static_cast<size_t>(oh) * 4);
                uint8_t* planes[1] = {frame.rgba.data()};
                const int strides[1] = {ow * 4};
                sws_scale(s.scaler, s.picture->data, s.picture->linesize, 0, h, planes, strides);
                const int64_t stamp = s.picture->best_effort_timestamp;
                double pts = stamp == AV_NOPTS_VALUE ? s.lastPts + s.frameStep : s.seconds(stamp, s.videoStream);
                if (pts < 0) {
                    pts = 0;
                }
                s.lastPts = pts;
                frame.pts = pts;
                av_frame_unref(s.picture);
                s.errorsInRow = 0;
                return Step::Picture;
            }
            if (rc == AVERROR_EOF) {
                s.videoEnded = true;
            } else if (rc != AVERROR(EAGAIN) && ++s.errorsInRow > limits_.maxErrorsInRow) {
                fail("its pictures do not decode");
                return Step::End;
            }
        }
        if (!s.soundEnded) {
            const int rc = avcodec_receive_frame(s.sound, s.samples);
            if (rc == 0) {
                const bool keep = soundWanted_ && s.samples->nb_samples > 0 &&
                                  s.samples->nb_samples <= kMovieMaxSoundSamples && movieSamplesToS16(s.samples, sound);
                const int64_t stamp = s.samples->best_effort_timestamp;
                sound.pts = stamp == AV_NOPTS_VALUE ? 0 : std::max(0.0, s.seconds(stamp, s.soundStream));
                av_frame_unref(s.samples);
                if (keep) {
                    return Step::Sound;
                }
                continue;
            }
            if (rc == AVERROR_EOF) {
                s.soundEnded = true;
            } else if (rc != AVERROR(EAGAIN) && ++s.errorsInRow > limits_.maxErrorsInRow) {
                fail("its sound does not decode");
                return Step::End;
            }
        }
        if (s.videoEnded) {
            // The pictures decide the end; sound left over is not waited for.
            return Step::End;
        }
        if (s.readEnded) {
            // Both decoders have been flushed: what they hold comes out above until each says it is done. A decoder
            // that never says so is not waited for without end.
            if (!soundWanted_ || ++s.drainSteps > kMovieMaxDrainSteps) {
                s.soundEnded = true;
                s.videoEnded = s.videoEnded || s.drainSteps > kMovieMaxDrainSteps;
            }
            continue;
        }
        const int rc = av_read_frame(s.format, s.packet);
        if (rc < 0) {
            if (rc != AVERROR_EOF) {
                KaLog::warning("Movie %s: reading stopped early (the file may be truncated)", s.name.c_str());
            }
            s.readEnded = true;
            avcodec_send_packet(s.video, nullptr);
            if (s.sound) {
                avcodec_send_packet(s.sound, nullptr);
            }
            continue;
        }
        if (++s.packets > limits_.maxPackets) {
            av_packet_unref(s.packet);
            fail("more packets than a movie of ours holds");
            return Step::End;
        }
        if (s.packet->size > limits_.maxPacketBytes) {
            av_packet_unref(s.packet);
            fail("a packet of " + std::to_string(s.packet->size) + " bytes is over the limit");
            return Step::End;
        }
        int sent = 0;
        if (s.packet->stream_index == s.videoStream) {
            sent = avcodec_send_packet(s.video, s.packet);
        } else if (s.packet->stream_index == s.soundStream && soundWanted_) {
            sent = avcodec_send_packet(s.sound, s.packet);
        }
        av_packet_unref(s.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++s.errorsInRow > limits_.maxErrorsInRow) {
            fail("its packets do not decode");
            return Step::End;
        }
    }
}

int MovieDecoder::width() const {
    return state_ && state_->video ? (state_->video->width + 1) & ~1 : 0;
}

int MovieDecoder::height() const {
    return state_ && state_->video ? (state_->video->height + 1) & ~1 : 0;
}

double MovieDecoder::duration() const {
    if (!state_ || !state_->format || state_->format->duration == AV_NOPTS_VALUE) {
        return 0;
    }
    return static_cast<double>(state_->format->duration) / AV_TIME_BASE;
}

double MovieDecoder::frameRate() const {
    return state_ ? 1.0 / state_->frameStep : 0;
}

bool MovieDecoder::hasSound() const {
    return state_ && state_->soundStream >= 0;
}

} // namespace media
