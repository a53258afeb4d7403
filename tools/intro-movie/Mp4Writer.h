#pragma once
// Encodes frames into an MP4 file with FFmpeg's libraries: H.264 (libx264) when the system's libavcodec has it,
// else MPEG-4 part 2. Single-threaded and bit-exact, so the same frames give the same file byte for byte. The file's
// index comes before its pictures, so that it streams.

#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVStream;

namespace intromovie {

class Mp4Writer {
public:
    Mp4Writer();
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Opens path for writing a width x height movie at fps frames a second. False with error set on failure.
    bool open(const std::string& path, int width, int height, int fps, std::string& error);
    // Also gives the movie a mono AAC sound track at sampleRate Hz; called after open, before any frame.
    bool addSoundTrack(int sampleRate, std::string& error);
    // Appends mono samples to the sound track (buffered into the encoder's frames).
    bool addSound(const float* samples, int count, std::string& error);
    // Adds one frame of 32-bit pixels in Cairo's native layout (B, G, R, A bytes on a little-endian machine).
    bool addFrame(const uint8_t* pixels, int stride, std::string& error);
    // Flushes the encoder and writes the file's index (moved before the pictures). False with error set on failure.
    bool finish(std::string& error);

private:
    struct State;
    bool drain(bool flushing, std::string& error);
    bool drainSound(bool flushing, std::string& error);
    // Moves the codec's finished packets into the file.
    bool drainCodec(AVCodecContext* codec, AVStream* stream, bool flushing, std::string& error);
    // The container's header, written before the first frame of either stream.
    bool writeHeaderOnce(std::string& error);
    bool encodeSoundFrame(int count, std::string& error);
    std::unique_ptr<State> state_;
};

} // namespace intromovie
