/*
 * Encodes one painted picture again and again, once for each requested stamp, and writes the
 * packets to a Matroska file. The encoder and the file writer are set up first, then each picture
 * is sent and its finished packets drained, and at the end the encoder is flushed and the trailer
 * written. One state object owns the FFmpeg handles and frees them on every return, so a failing
 * step only sets the error and leaves.
 */
#include "tests/kaframework/media/ClipMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <memory>

namespace brixtest {

namespace {

struct ClipMakerState {
    AVFormatContext* file = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;

    // Runs after any early return, so the members may still be null; FFmpeg's free functions
    // accept that. The output must be closed before the format context goes, as the context holds
    // the pointer to it.
    ~ClipMakerState() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&codec);
        if (file) {
            if (file->pb) {
                avio_closep(&file->pb);
            }
            avformat_free_context(file);
        }
    }

    // Takes every packet the encoder has ready. The loop normally ends when it wants another
    // picture or, after the flush, has no more; only a failed write gives false.
    bool drain() {
        while (avcodec_receive_packet(codec, packet) == 0) {
            // Writing the header may change the stream's time base, so stamps are converted from
            // the encoder's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(file, packet) < 0) {
                return false;
            }
        }
        return true;
    }
};

// Red and blue in the encoder's YUV (BT.601, limited range).
void paintClipPicture(AVFrame* f) {
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x) {
            // Rows are linesize apart, which may be more than the width because of padding.
            f->data[0][y * f->linesize[0] + x] = x < f->width / 2 ? 81 : 41;
        }
    }
    // Chroma has half the resolution, rounded up so that odd sizes keep their last row and column:
    // 15 pixels need 8 chroma columns.
    for (int y = 0; y < (f->height + 1) / 2; ++y) {
        for (int x = 0; x < (f->width + 1) / 2; ++x) {
            const bool left = 2 * x < f->width / 2;
            f->data[1][y * f->linesize[1] + x] = left ? 90 : 240;
            f->data[2][y * f->linesize[2] + x] = left ? 240 : 110;
        }
    }
}

} // namespace

bool makeClip(const std::string& path, const ClipShape& shape, std::string& error) {
    ClipMakerState s;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder || avformat_alloc_output_context2(&s.file, nullptr, "matroska", path.c_str()) < 0) {
        error = "no MPEG-4 encoder or Matroska writer";
        return false;
    }
    s.codec = avcodec_alloc_context3(encoder);
    s.codec->width = shape.width;
    s.codec->height = shape.height;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->time_base = {1, 1000};
    // No B-frames and a key frame each time: packets leave in display order and every picture
    // decodes on its own.
    s.codec->max_b_frames = 0;
    s.codec->gop_size = 1;
    s.codec->thread_count = 1;
    s.codec->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, encoder, nullptr) < 0) {
        error = "the encoder refuses " + std::to_string(shape.width) + "x" + std::to_string(shape.height);
        return false;
    }
    s.stream = avformat_new_stream(s.file, nullptr);
    s.stream->time_base = s.codec->time_base;
    // Must follow avcodec_open2: with the global header flag the encoder puts its stream header in
    // extradata, and this copies it for the file.
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.picture = av_frame_alloc();
    s.packet = av_packet_alloc();
    s.picture->width = shape.width;
    s.picture->height = shape.height;
    s.picture->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(s.picture, 0) < 0 || avio_open(&s.file->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(s.file, nullptr) < 0) {
        error = "cannot write " + path;
        return false;
    }
    paintClipPicture(s.picture);
    for (double stamp : shape.stamps) {
        // Stamps become whole milliseconds, the 1/1000 time base set above: 1/24 s is 42.
        s.picture->pts = std::llround(stamp * 1000);
        if (avcodec_send_frame(s.codec, s.picture) < 0 || !s.drain()) {
            error = "cannot encode a picture";
            return false;
        }
    }
    // A null picture flushes the encoder; its last packets must be written before the trailer.
    if (avcodec_send_frame(s.codec, nullptr) < 0 || !s.drain() || av_write_trailer(s.file) < 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

} // namespace brixtest
