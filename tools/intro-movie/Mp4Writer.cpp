/*
 * Encodes BGRA pictures, and mono float samples if wanted, into an MP4 file with libavcodec and
 * libavformat. The order of calls is open(), addSoundTrack() if there is sound, addFrame() and
 * addSound() in turn, then finish(). The file header is put off until the first encoded frame of
 * either kind, because both streams must exist by then. Packets of both encoders go through
 * drainCodec(), which writes them interleaved. The methods share one State, which open() creates
 * and the others rely on; a failure returns false, mostly with the reason in error.
 */
#include "tools/intro-movie/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace intromovie {

// Owns the FFmpeg objects of one file. The pointers start as null, so the destructor can also
// clear up after an open() that failed half way.
struct Mp4Writer::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counts in ticks of the encoder's time base, one per picture.
    int64_t nextPts = 0;
    int width = 0;
    int height = 0;
    bool headerWritten = false;
    // The optional sound track.
    AVCodecContext* soundCodec = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* soundFrame = nullptr;
    // Samples taken in but not yet enough for a full encoder frame.
    std::vector<float> pendingSound;
    // Counts in samples, as the sound encoder's time base is one sample.
    int64_t nextSoundPts = 0;

    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&soundFrame);
        avcodec_free_context(&soundCodec);
        sws_freeContext(scaler);
        avcodec_free_context(&codec);
        if (format) {
            // Still set only if finish() did not get as far as closing the file.
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// Defined here, where State is complete, because its unique_ptr has to be able to delete it.
Mp4Writer::Mp4Writer() = default;
Mp4Writer::~Mp4Writer() = default;

// Sets up the muxer, the video encoder, the output file and the colour conversion, but writes no
// header yet. A further call drops the earlier State and starts afresh.
bool Mp4Writer::open(const std::string& path, int width, int height, int fps, std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.width = width;
    s.height = height;
    // The format is named outright, so the path may end in anything, such as ".part".
    int rc = avformat_alloc_output_context2(&s.format, nullptr, "mp4", path.c_str());
    if (rc < 0 || !s.format) {
        error = "no MP4 muxer: " + averror(rc);
        return false;
    }
    // No library version strings or times in the file: the same frames make the same bytes.
    s.format->flags |= AVFMT_FLAG_BITEXACT;

    // Prefers x264 and falls back to MPEG-4, whose quality is set by other means further down.
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    const bool h264 = encoder != nullptr;
    if (!encoder) {
        encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (!encoder) {
        error = "libavcodec has neither an H.264 nor an MPEG-4 encoder";
        return false;
    }
    s.codec = avcodec_alloc_context3(encoder);
    s.codec->width = width;
    s.codec->height = height;
    s.codec->time_base = AVRational{1, fps};
    s.codec->framerate = AVRational{fps, 1};
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least every two seconds, which is 60 pictures at 30 fps.
    s.codec->gop_size = fps * 2;
    // With one thread the result does not depend on the number of processor cores.
    s.codec->thread_count = 1;
    s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // These four only label the stream. They match the limited range BT.601 conversion that
    // swscale does by default, so changing one side alone would shift the colours in players.
    s.codec->color_range = AVCOL_RANGE_MPEG;
    s.codec->colorspace = AVCOL_SPC_SMPTE170M;
    s.codec->color_primaries = AVCOL_PRI_SMPTE170M;
    s.codec->color_trc = AVCOL_TRC_SMPTE170M;
    // MP4 keeps the codec's setup data in the header and not in the packets. The encoder has to
    // know this before it is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) {
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (h264) {
        // Flat shapes compress well even with the fastest preset, which keeps the large size quick to make.
        av_opt_set(s.codec->priv_data, "preset", width * height > 1000000 ? "ultrafast" : "veryfast", 0);
        av_opt_set(s.codec->priv_data, "crf", "20", 0);
        av_opt_set(s.codec->priv_data, "profile", "high", 0);
    } else {
        s.codec->flags |= AV_CODEC_FLAG_QSCALE;
        s.codec->global_quality = FF_QP2LAMBDA * 3;
    }
    rc = avcodec_open2(s.codec, encoder, nullptr);
    if (rc < 0) {
        error = std::string("cannot open the ") + encoder->name + " encoder: " + averror(rc);
        return false;
    }
    s.stream = avformat_new_stream(s.format, nullptr);
    s.stream->time_base = s.codec->time_base;
    // Copied after the encoder is opened, since opening it fills in the setup data that the header
    // needs.
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);

    rc = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        error = "cannot write " + path + ": " + averror(rc);
        return false;
    }
    // Both sizes are the same, so this converts the pixel format and resizes nothing.
    s.scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                              SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.scaler || !s.frame || !s.packet) {
        error = "out of memory";
        return false;
    }
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = width;
    s.frame->height = height;
    rc = av_frame_get_buffer(s.frame, 0);
    if (rc < 0) {
        error = "cannot allocate a frame: " + averror(rc);
        return false;
    }
    return true;
}

// Adds a mono AAC stream. Once the header is out the list of streams is fixed, so a later call is
// refused.
bool Mp4Writer::addSoundTrack(int sampleRate, std::string& error) {
    State& s = *state_;
    if (s.headerWritten) {
        error = "the sound track comes before the first frame";
        return false;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        error = "libavcodec has no AAC encoder";
        return false;
    }
    s.soundCodec = avcodec_alloc_context3(encoder);
    s.soundCodec->sample_rate = sampleRate;
    s.soundCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&s.soundCodec->ch_layout, 1);
    s.soundCodec->bit_rate = 64000;
    s.soundCodec->time_base = AVRational{1, sampleRate};
    s.soundCodec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) {
        s.soundCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(s.soundCodec, encoder, nullptr);
    if (rc < 0) {
        error = "cannot open the AAC encoder: " + averror(rc);
        return false;
    }
    s.soundStream = avformat_new_stream(s.format, nullptr);
    s.soundStream->time_base = s.soundCodec->time_base;
    avcodec_parameters_from_context(s.soundStream->codecpar, s.soundCodec);
    s.soundFrame = av_frame_alloc();
    s.soundFrame->format = AV_SAMPLE_FMT_FLTP;
    s.soundFrame->sample_rate = sampleRate;
    av_channel_layout_default(&s.soundFrame->ch_layout, 1);
    // The encoder sets its frame size when it is opened, so the buffer can be laid out only now.
    s.soundFrame->nb_samples = s.soundCodec->frame_size;
    rc = av_frame_get_buffer(s.soundFrame, 0);
    if (rc < 0) {
        error = "cannot allocate a sound frame: " + averror(rc);
        return false;
    }
    return true;
}

// Copies the samples and encodes as many full frames as they make. With a frame size of 1024 and
// calls of 1470 samples, the first leaves 446 waiting, the second 892, and the third encodes two
// frames and leaves 314.
bool Mp4Writer::addSound(const float* samples, int count, std::string& error) {
    State& s = *state_;
    if (!s.soundCodec) {
        error = "no sound track";
        return false;
    }
    s.pendingSound.insert(s.pendingSound.end(), samples, samples + count);
    const auto frameSize = static_cast<size_t>(s.soundCodec->frame_size);
    while (s.pendingSound.size() >= frameSize) {
        if (!encodeSoundFrame(static_cast<int>(frameSize), error)) {
            return false;
        }
    }
    return true;
}

bool Mp4Writer::writeHeaderOnce(std::string& error) {
    State& s = *state_;
    if (!s.headerWritten) {
        // The index goes before the pictures ("faststart", moved there when the file is finished): a player
        // streaming the file over http finds it first and plays while the rest comes.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(s.format, &options);
        av_dict_free(&options);
        if (rc < 0) {
            error = "cannot write the MP4 header: " + averror(rc);
            return false;
        }
        s.headerWritten = true;
    }
    return true;
}

// Encodes the first count pending samples; count may exceed neither the pending samples nor the
// frame size. A shorter piece is filled up with silence, hence the zeros before the copy.
bool Mp4Writer::encodeSoundFrame(int count, std::string& error) {
    State& s = *state_;
    if (!writeHeaderOnce(error)) {
        return false;
    }
    // The encoder may still hold the buffer of the frame before; this gives us a fresh one in that
    // case instead of overwriting its data.
    int rc = av_frame_make_writable(s.soundFrame);
    if (rc < 0) {
        error = "sound frame not writable: " + averror(rc);
        return false;
    }
    auto* out = reinterpret_cast<float*>(s.soundFrame->data[0]);
    std::fill(out, out + s.soundCodec->frame_size, 0.0f);
    std::copy(s.pendingSound.begin(), s.pendingSound.begin() + count, out);
    s.pendingSound.erase(s.pendingSound.begin(), s.pendingSound.begin() + count);
    s.soundFrame->pts = s.nextSoundPts;
    s.nextSoundPts += s.soundCodec->frame_size;
    rc = avcodec_send_frame(s.soundCodec, s.soundFrame);
    if (rc < 0) {
        error = "cannot encode sound: " + averror(rc);
        return false;
    }
    return drainSound(false, error);
}

bool Mp4Writer::drainSound(bool flushing, std::string& error) {
    return drainCodec(state_->soundCodec, state_->soundStream, flushing, error);
}

// Converts the picture into the writer's own frame, so the caller may reuse its pixels after the
// call. stride is the length of a row in bytes.
bool Mp4Writer::addFrame(const uint8_t* pixels, int stride, std::string& error) {
    State& s = *state_;
    if (!writeHeaderOnce(error)) {
        return false;
    }
    int rc = av_frame_make_writable(s.frame);
    if (rc < 0) {
        error = "frame not writable: " + averror(rc);
        return false;
    }
    // sws_scale reads four planes and four strides whatever the format.
    const uint8_t* source[4] = {pixels, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(s.scaler, source, strides, 0, s.height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.nextPts++;
    rc = avcodec_send_frame(s.codec, s.frame);
    if (rc < 0) {
        error = "cannot encode a frame: " + averror(rc);
        return false;
    }
    return drain(false, error);
}

bool Mp4Writer::drain(bool flushing, std::string& error) {
    return drainCodec(state_->codec, state_->stream, flushing, error);
}

// Writes out what the encoder has ready. EAGAIN means that it wants more input, the normal end
// between frames; when flushing, only the end of the stream counts as success.
bool Mp4Writer::drainCodec(AVCodecContext* codec, AVStream* stream, bool flushing, std::string& error) {
    State& s = *state_;
    while (true) {
        int rc = avcodec_receive_packet(codec, s.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return !flushing || rc == AVERROR_EOF;
        }
        if (rc < 0) {
            error = "encoder failed: " + averror(rc);
            return false;
        }
        // The muxer may choose a time base of its own when the header is written. Tick 30 of 1/30
        // s becomes 15360 in a stream that counts in 1/15360 s.
        av_packet_rescale_ts(s.packet, codec->time_base, stream->time_base);
        s.packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, so the same packet serves for the next
        // round.
        rc = av_interleaved_write_frame(s.format, s.packet);
        if (rc < 0) {
            error = "cannot write a packet: " + averror(rc);
            return false;
        }
    }
}

bool Mp4Writer::finish(std::string& error) {
    State& s = *state_;
    // A null frame tells the encoder that no more will come, so that it gives up the pictures it
    // has held back.
    int rc = avcodec_send_frame(s.codec, nullptr);
    if (rc < 0) {
        error = "cannot flush the encoder: " + averror(rc);
        return false;
    }
    if (!drain(true, error)) {
        return false;
    }
    if (s.soundCodec) {
        // Less than a full frame is left here. It has to be sent before the sound encoder is
        // flushed, as that takes no frames afterwards.
        if (!s.pendingSound.empty() && !encodeSoundFrame(static_cast<int>(s.pendingSound.size()), error)) {
            return false;
        }
        rc = avcodec_send_frame(s.soundCodec, nullptr);
        if (rc < 0 || !drainSound(true, error)) {
            error = error.empty() ? "cannot flush the sound encoder: " + averror(rc) : error;
            return false;
        }
    }
    // Completes the index and, with faststart, moves it to the front, so it has to follow the last
    // packet of both streams.
    rc = av_write_trailer(s.format);
    if (rc < 0) {
        error = "cannot finish the MP4 file: " + averror(rc);
        return false;
    }
    // Closes the file, so the caller can rename it, and clears the pointer, so the destructor does
    // not close it again.
    avio_closep(&s.format->pb);
    return true;
}

} // namespace intromovie
