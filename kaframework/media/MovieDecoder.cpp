#include "kaframework/media/MovieDecoder.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/media/MovieStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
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
// The largest single block the libraries may allocate: a container's index or sample tables claiming millions of
// entries are refused while the file is opened instead of growing to gigabytes. Pictures of the largest size and
// every table of a real movie of ours stay far below it.
constexpr size_t kMovieMaxAllocation = size_t(64) << 20;
// What probing may read and the time it may look into.
constexpr int64_t kMovieProbeBytes = 1 << 20;
constexpr int64_t kMovieAnalyzeMicroseconds = 5 * AV_TIME_BASE;
constexpr unsigned kMovieMaxIndexBytes = 1u << 20;
// Picture rates outside these read as the nearest: a stream's claimed rate steers how far apart pictures may be.
constexpr double kMovieMinFrameRate = 5;
constexpr double kMovieMaxFrameRate = 240;
// A picture this far or further past the one before (or, the first, past the start) is shown one picture step
// after it instead (the first at the start).
constexpr double kMovieMaxPictureGap = 1.0;
// The converter writes rows in whole vector words: its rows start on this alignment, and this much room follows the
// last one, so a picture of any width stays inside its buffer. The guard after that room is checked after every
// conversion: a library that still wrote past it ends the movie before the heap is corrupted elsewhere.
constexpr int kMovieRowAlignment = 64;
constexpr size_t kMovieConversionPadding = 64;
constexpr size_t kMovieGuardBytes = 64;
constexpr uint8_t kMovieGuardByte = 0xA5;

bool movieCodecAllowed(AVCodecID id, const AVCodecID* first, const AVCodecID* last) {
    return std::find(first, last, id) != last;
}

// FFmpeg's own warnings and errors, named by the part that said them (a container, or a decoder by its codec), as
// debug lines: at the default level they would repeat what our one line says, once per packet.
void movieLibraryLine(void* part, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || !KaLog::isEnabled(KaLog::Level::Debug)) {
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    const size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        text[n - 1] = 0;
    }
    const AVClass* kind = part ? *static_cast<AVClass* const*>(part) : nullptr;
    const char* name = kind && kind->item_name ? kind->item_name(part) : "?";
    KaLog::debug("Movie library (%s): %s", name ? name : "?", text);
}

// Its allocations are capped, and its messages go to our log.
void prepareMovieLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(movieLibraryLine);
        av_max_alloc(kMovieMaxAllocation);
    });
}

// The decoders a movie may open, by name, for the container's own probing: nothing else is fed a packet.
const char* movieDecoderNames() {
    static const std::string names = [] {
        std::string list;
        auto add = [&list](AVCodecID id) {
            void* it = nullptr;
            while (const AVCodec* codec = av_codec_iterate(&it)) {
                if (codec->id == id && av_codec_is_decoder(codec)) {
                    list += (list.empty() ? "" : ",") + std::string(codec->name);
                }
            }
        };
        for (AVCodecID id : kMovieVideoCodecs) {
            add(id);
        }
        for (AVCodecID id : kMovieSoundCodecs) {
            add(id);
        }
        return list;
    }();
    return names.c_str();
}

int movieInterrupted(void* opaque) {
    const auto* flag = static_cast<const std::atomic<bool>*>(opaque);
    return flag && flag->load() ? 1 : 0;
}

// The bytes the container reads: a file (bounded by the size it had when opened) or a copy in memory.
struct MovieSource {
    FILE* file = nullptr;
    std::vector<uint8_t> bytes;
    int64_t size = 0;
    int64_t position = 0;
    const std::atomic<bool>* cancel = nullptr;
    // Set for a movie still downloading: reads and seeks go to it.
    std::shared_ptr<MovieStream> stream;

    ~MovieSource() {
        if (file) {
            std::fclose(file);
        }
    }

    int read(uint8_t* out, int wanted) {
        if (cancel && cancel->load()) {
            return AVERROR_EXIT;
        }
        if (stream) {
            // Waits on this worker for bytes still on their way; the bound is the stream's own.
            const int64_t got = stream->read(position, out, static_cast<size_t>(std::max(wanted, 0)), cancel);
            if (got <= 0) {
                return got == 0 ? AVERROR_EOF : AVERROR(EIO);
            }
            position += got;
            return static_cast<int>(got);
        }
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
        // A download's size is known once it is over (asking must not wait for that); a place beyond what has
        // come is waited for by the next read.
        const int64_t whole = stream ? stream->size() : size;
        const int64_t last = stream ? static_cast<int64_t>(stream->maxBytes()) : size;
        if (whence & AVSEEK_SIZE) {
            return whole >= 0 ? whole : AVERROR(ENOSYS);
        }
        int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = position + offset;
            break;
        case SEEK_END:
            if (whole < 0) {
                return AVERROR(ENOSYS);
            }
            target = whole + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || target > last) {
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
    // What the converter writes into: aligned rows, room after them, then the guard.
    uint8_t* converted = nullptr;
    size_t convertedBytes = 0;
    int convertedStride = 0;
    int64_t packets = 0;
    int errorsInRow = 0;
    bool readEnded = false;
    bool videoEnded = false;
    bool soundEnded = false;
    int drainSteps = 0;
    double lastPts = -1;
    double frameStep = 1.0 / 30;
    // Pictures the container's index promises (0: it does not say), picture packets read and pictures given.
    int64_t promisedPictures = 0;
    int64_t picturePackets = 0;
    int64_t pictures = 0;
    bool truncated = false;

    ~State() {
        sws_freeContext(scaler);
        av_freep(&converted);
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

    // Makes the conversion buffer fit a picture of w x h (kept while the size stays); false without memory.
    bool convert(int w, int h) {
        const int stride = (w * 4 + kMovieRowAlignment - 1) / kMovieRowAlignment * kMovieRowAlignment;
        const size_t used = static_cast<size_t>(stride) * static_cast<size_t>(h) + kMovieConversionPadding;
        if (converted && stride == convertedStride && used + kMovieGuardBytes == convertedBytes) {
            return true;
        }
        av_freep(&converted);
        convertedBytes = used + kMovieGuardBytes;
        converted = static_cast<uint8_t*>(av_malloc(convertedBytes));
        if (!converted) {
            return false;
        }
        convertedStride = stride;
        std::memset(converted + used, kMovieGuardByte, kMovieGuardBytes);
        return true;
    }

    bool guardIntact() const {
        const uint8_t* guard = converted + convertedBytes - kMovieGuardBytes;
        return std::all_of(guard, guard + kMovieGuardBytes, [](uint8_t b) { return b == kMovieGuardByte; });
    }

    double seconds(int64_t stamp, int stream) const {
        const AVStream* s = format->streams[stream];
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return static_cast<double>(stamp - start) * av_q2d(s->time_base);
    }
};

MovieDecoder::MovieDecoder(MovieLimits limits) : limits_(limits) {}

double MovieDecoder::pictureTime(double stamp, double last, double step) {
    const bool first = last < 0;
    // A stamp far from the last one (the first: from the start) is not believed: the movie moves on by one picture,
    // or starts at once. A missing stamp is one picture on.
    if (!std::isfinite(stamp) || stamp - (first ? 0.0 : last) >= kMovieMaxPictureGap) {
        return first ? 0.0 : last + step;
    }
    return std::max(stamp, 0.0);
}

MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
        if (!readsCutOff()) {
            KaLog::error("Movie %s: %s", state_ ? state_->name.c_str() : "?", why.c_str());
        }
    }
    return false;
}

bool MovieDecoder::readsCutOff() const {
    if (cancel_ && cancel_->load()) {
        return true;
    }
    const MovieStream* stream = state_ ? state_->source.stream.get() : nullptr;
    return stream && (stream->stopped() || (stream->finished() && !stream->complete()));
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

bool MovieDecoder::openBytes(std::vector<uint8_t>&& bytes) {
    state_ = std::make_unique<State>();
    state_->name = "in memory";
    error_.clear();
    if (bytes.size() > limits_.maxFileBytes) {
        return fail("movie of " + std::to_string(bytes.size()) + " bytes is over the limit");
    }
    state_->source.size = static_cast<int64_t>(bytes.size());
    state_->source.bytes = std::move(bytes);
    return openCommon(state_->name);
}

bool MovieDecoder::checkPicture(const AVCodecParameters& picture, bool known) {
    const bool codecKnown = known || picture.codec_id != AV_CODEC_ID_NONE;
    if (codecKnown &&
        !movieCodecAllowed(picture.codec_id, std::begin(kMovieVideoCodecs), std::end(kMovieVideoCodecs))) {
        return fail(std::string("picture codec ") + avcodec_get_name(picture.codec_id) + " is not one we play");
    }
    const bool unknown = !known && picture.width == 0 && picture.height == 0;
    if (!unknown && (picture.width <= 0 || picture.height <= 0 || picture.width > limits_.maxWidth ||
                     picture.height > limits_.maxHeight)) {
        return fail("picture size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                    " is outside the limits");
    }
    return true;
}

bool MovieDecoder::openStream(std::shared_ptr<MovieStream> stream, const std::string& name) {
    state_ = std::make_unique<State>();
    state_->name = name;
    error_.clear();
    if (!stream || stream->maxBytes() > limits_.maxFileBytes) {
        return fail("a stream without a bound within the file limit");
    }
    state_->source.stream = std::move(stream);
    return openCommon(name);
}

bool MovieDecoder::openCommon(const std::string& name) {
    prepareMovieLibraries();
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
    s.format->probesize = kMovieProbeBytes;
    s.format->max_analyze_duration = kMovieAnalyzeMicroseconds;
    s.format->max_index_size = kMovieMaxIndexBytes;
    s.format->format_whitelist = av_strdup(kMovieContainers);
    // Set before probing: the probe opens decoders of its own and feeds them packets.
    s.format->codec_whitelist = av_strdup(movieDecoderNames());
    s.format->interrupt_callback.callback = movieInterrupted;
    s.format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel_);
    s.source.cancel = cancel_;
    // A container that can seek reads every top-level box of the file before it opens, to the end of a download
    // still running: while its header is read, a stream reads on only as far as the index and the first pictures.
    const bool streaming = s.source.stream != nullptr;
    if (streaming) {
        s.io->seekable = 0;
    }
    const int opened = avformat_open_input(&s.format, name.c_str(), nullptr, nullptr);
    s.io->seekable = AVIO_SEEKABLE_NORMAL;
    if (opened < 0) {
        // On failure the context is freed by FFmpeg; our reader stays ours.
        s.format = nullptr;
        return fail("not a movie container we read");
    }
    // The container's own word on the picture is checked before the probe decodes a single picture.
    s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream >= 0 && !checkPicture(*s.format->streams[s.videoStream]->codecpar, false)) {
        return false;
    }
    const unsigned streams = s.format->nb_streams;
    std::vector<AVDictionary*> probeOptions(streams, nullptr);
    const std::string maxPixels =
        std::to_string(static_cast<int64_t>(limits_.maxWidth) * static_cast<int64_t>(limits_.maxHeight));
    for (unsigned i = 0; i < streams; ++i) {
        av_dict_set(&probeOptions[i], "max_pixels", maxPixels.c_str(), 0);
    }
    const int probed = avformat_find_stream_info(s.format, streams ? probeOptions.data() : nullptr);
    for (AVDictionary*& options : probeOptions) {
        av_dict_free(&options);
    }
    if (probed < 0) {
        return fail("its streams cannot be read");
    }
    s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0) {
        return fail("no picture stream");
    }
    const AVCodecParameters* vp = s.format->streams[s.videoStream]->codecpar;
    if (!checkPicture(*vp, true)) {
        return false;
    }
    const AVCodec* videoCodec = avcodec_find_decoder(vp->codec_id);
    s.video = videoCodec ? avcodec_alloc_context3(videoCodec) : nullptr;
    if (!s.video || avcodec_parameters_to_context(s.video, vp) < 0) {
        return fail("no decoder for its pictures");
    }
    // One core: the movie shares the machine with the game's frame loop.
    s.video->thread_count = 1;
    s.video->max_pixels = static_cast<int64_t>(limits_.maxWidth) * static_cast<int64_t>(limits_.maxHeight);
    if (avcodec_open2(s.video, videoCodec, nullptr) < 0) {
        return fail("its picture decoder does not open");
    }
    const AVRational rate = av_guess_frame_rate(s.format, s.format->streams[s.videoStream], nullptr);
    if (rate.num > 0 && rate.den > 0) {
        s.frameStep = 1.0 / std::clamp(av_q2d(rate), kMovieMinFrameRate, kMovieMaxFrameRate);
    }
    s.promisedPictures = s.format->streams[s.videoStream]->nb_frames;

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
                if (!s.convert(ow, oh)) {
                    fail("no memory for its pictures");
                    return Step::End;
                }
                // The scaler reads four planes and four strides whatever the format: the rest must be zeros.
                uint8_t* planes[4] = {s.converted, nullptr, nullptr, nullptr};
                const int strides[4] = {s.convertedStride, 0, 0, 0};
                sws_scale(s.scaler, s.picture->data, s.picture->linesize, 0, h, planes, strides);
                if (!s.guardIntact()) {
                    fail("its picture conversion wrote past its buffer");
                    return Step::End;
                }
                frame.width = ow;
                frame.height = oh;
                const size_t row = static_cast<size_t>(ow) * 4;
                frame.rgba.resize(row * static_cast<size_t>(oh));
                for (int y = 0; y < oh; ++y) {
                    std::memcpy(frame.rgba.data() + row * static_cast<size_t>(y),
                                s.converted + static_cast<size_t>(s.convertedStride) * static_cast<size_t>(y), row);
                }
                const int64_t stamp = s.picture->best_effort_timestamp;
                double pts = pictureTime(stamp == AV_NOPTS_VALUE ? NAN : s.seconds(stamp, s.videoStream), s.lastPts,
                                         s.frameStep);
                av_frame_unref(s.picture);
                if (pts > limits_.maxSeconds) {
                    char limit[32];
                    std::snprintf(limit, sizeof limit, "%g", limits_.maxSeconds);
                    fail(std::string("longer than ") + limit + " seconds");
                    return Step::End;
                }
                s.lastPts = pts;
                frame.pts = pts;
                s.errorsInRow = 0;
                ++s.pictures;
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
            // The pictures decide the end; sound left over is not waited for. A movie without one is unplayable.
            if (s.pictures == 0) {
                fail("no picture in it");
            }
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
            // The index said how many pictures there are: fewer read means the file was cut short. Without any,
            // the movie's one line says it holds no picture.
            const bool cut = s.promisedPictures > 0 && s.picturePackets < s.promisedPictures;
            if ((rc != AVERROR_EOF || cut || s.truncated) && s.picturePackets > 0 && !readsCutOff()) {
                KaLog::warning(
                    "Movie %s: reading stopped early after %lld of %lld pictures (the file may be truncated)",
                    s.name.c_str(), static_cast<long long>(s.picturePackets),
                    static_cast<long long>(s.promisedPictures));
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
        s.truncated = s.truncated || (s.packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        if (s.packet->stream_index == s.videoStream) {
            ++s.picturePackets;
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
    return std::min(limits_.maxSeconds, static_cast<double>(state_->format->duration) / AV_TIME_BASE);
}

double MovieDecoder::frameRate() const {
    return state_ ? 1.0 / state_->frameStep : 0;
}

bool MovieDecoder::hasSound() const {
    return state_ && state_->soundStream >= 0;
}

} // namespace media
