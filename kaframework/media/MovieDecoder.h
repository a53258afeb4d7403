#pragma once
// MovieDecoder: reads a movie file (or bytes) with FFmpeg's libraries and hands out its pictures as RGBA frames and
// its sound as 16-bit interleaved samples, one step at a time, in file order. Single-threaded: the movie player runs
// it on its worker. Everything a file can steer is bounded (size, what opening it may allocate, picture size before
// anything is decoded, codecs before anything is probed, packet count and size, picture gaps and length); a
// truncated or corrupt file ends the movie early with one log line. Only this file pair includes FFmpeg.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecParameters;

namespace media {

class MovieStream;

struct MovieLimits {
    size_t maxFileBytes = size_t(512) << 20;
    // Either side up to 2048: the bundle's tall intro is 1536 x 2048.
    int maxWidth = 2048;
    int maxHeight = 2048;
    // The longest movie played: later pictures end it with one log line.
    double maxSeconds = 30 * 60;
    // Packets read over the whole movie and bytes in one packet.
    int64_t maxPackets = 1 << 20;
    int maxPacketBytes = 8 << 20;
    // Undecodable packets in a row before the movie is given up.
    int maxErrorsInRow = 16;
};

// One picture: width x height RGBA pixels (opaque), shown from pts seconds.
struct MovieFrame {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    double pts = 0;
};

// A run of sound samples, 16-bit signed, channels interleaved (1 or 2), starting at pts seconds.
struct MovieSound {
    std::vector<int16_t> samples;
    int channels = 0;
    int rate = 0;
    double pts = 0;
};

class MovieDecoder {
public:
    enum class Step {
        Picture, // frame holds the next picture
        Sound,   // sound holds the next samples
        End,     // the movie is over (also after a failure; error() says why, once logged)
    };

    explicit MovieDecoder(MovieLimits limits = {});
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // False (with one log line and error() set) for a missing, oversized, unreadable or unsupported movie.
    bool openFile(const std::string& path);
    // The movie in bytes (copied); for tests and the fuzz target.
    bool openBytes(const uint8_t* data, size_t size);
    bool openBytes(std::vector<uint8_t>&& bytes);
    // A movie still downloading (name for the log): reads wait on this thread for its bytes. Its bound may not
    // exceed maxFileBytes. A failed download is said by whoever downloads: the movie ends without a line of its own.
    bool openStream(std::shared_ptr<MovieStream> stream, const std::string& name);
    // Polled while the container is read: true makes every read fail at once, so that a stop never waits.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

    // When a picture stamped stamp seconds (NaN: not stamped) is shown, after the last one shown at last (negative:
    // none yet), step seconds being one picture: a stamp a second or more past the last, or a first picture a
    // second or more into the movie, is not believed.
    static double pictureTime(double stamp, double last, double step);

    // Decodes until the next picture or run of samples. With sound off, samples are skipped.
    Step next(MovieFrame& frame, MovieSound& sound);

    int width() const;
    int height() const;
    // Seconds; 0 when the container does not say.
    double duration() const;
    double frameRate() const;
    bool hasSound() const;
    void setSoundWanted(bool wanted) { soundWanted_ = wanted; }
    // Empty while all is well; the reason the movie stopped otherwise.
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

    struct State;

private:
    bool openCommon(const std::string& name);
    // The picture stream's codec and size; unknown sizes pass until the streams are probed (known false).
    bool checkPicture(const AVCodecParameters& picture, bool known);
    bool fail(const std::string& why);
    // The reads ended for a reason said elsewhere: a stop, or the download the movie streams from failed.
    bool readsCutOff() const;

    MovieLimits limits_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::unique_ptr<State> state_;
    std::string error_;
    bool soundWanted_ = true;
};

} // namespace media
