#pragma once
// MoviePlayer: plays one movie into a texture and the audio device. A worker thread decodes a few pictures ahead;
// the main thread's update advances the movie clock by the frame time, shows the last picture whose time has come
// (uploaded by the next draw) and queues the sound. Without a worker (tests) update decodes in place, so that the
// same frame times always show the same pictures. Main thread only, apart from its own worker, which shares only
// the decoding state (the decoder and the queues) and holds it: stopping the worker never waits for it.

#include "kaframework/media/MovieDecoder.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Texture2D;

namespace media {

class MovieStream;

class MoviePlayer {
public:
    struct Options {
        bool threaded = true;
        bool sound = true;
        MovieLimits limits;
        // Pictures decoded ahead of the clock.
        int picturesAhead = 3;
    };

    MoviePlayer();
    explicit MoviePlayer(Options options);
    // Tells the worker to stop (it ends on its own, within one decoding step) and frees the texture and the sound.
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Opens the movie and starts decoding. Threaded, the worker opens and probes it and true only means it was
    // handed over: loading() is true until its first picture is decoded, and a movie that cannot be played then
    // ends (failed, logged once). Unthreaded (tests), the first picture is decoded here and false (logged once)
    // means it cannot be played: the player is then ended.
    bool openFile(const std::string& path);
    bool openBytes(const uint8_t* data, size_t size);
    bool openBytes(std::vector<uint8_t>&& bytes);
    // A movie still downloading: threaded, the worker opens it and decodes as its bytes arrive, so the movie plays
    // once its first picture is there. Unthreaded (tests), it opens in place at the first update after the
    // download is over.
    bool openStream(std::shared_ptr<MovieStream> stream, const std::string& name);
    // Unthreaded: opens a stream whose download is over (update does it too). Nothing otherwise.
    void poll();
    // Opened and probing, or waiting for the first picture: the clock stands still meanwhile.
    bool loading() const;
    // Loading ended without a picture to show (refused, broken, or holding no picture).
    bool unplayable() const;
    // Playing, but the next picture is not there when its time comes (a download behind playback): the clock and
    // the sound stand still until enough pictures are decoded ahead again.
    bool buffering() const { return buffering_; }

    // Frame time: the clock moves on (unless paused), the picture due is taken, sound is queued.
    void update(float dt);
    void pause();
    void resume();
    bool paused() const { return paused_; }
    void setMuted(bool muted);

    // The last picture is over, or the movie failed.
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }
    // The picture to draw, or null before the first one. Owned by the player; its pixels change at update.
    Texture2D* texture() const { return texture_; }
    int width() const { return facts_.width; }
    int height() const { return facts_.height; }
    double clock() const { return clock_; }
    // Seconds: the container's duration, else the end of the last picture once known.
    double duration() const;
    int picturesShown() const { return picturesShown_; }

private:
    using Opener = std::function<bool(MovieDecoder&)>;
    struct Facts {
        int width = 0;
        int height = 0;
        double frameStep = 0;
        double duration = 0;
    };
    // What the worker and the main thread share; the worker holds it until it ends.
    struct Decoding;

    bool start(Opener open);
    // Main thread: the opened movie's facts taken over once the worker has them.
    void takeOpened();
    // The first picture has been decoded.
    bool hasPicture() const;
    void takeDuePicture();
    // Starts or ends a stall of the clock for pictures not decoded yet.
    void checkBuffering();
    void feedSound();
    void stopWorker();
    void freeSound();

    Options options_;
    std::shared_ptr<Decoding> decoding_;
    std::thread worker_;
    // The download the movie comes from, stopped with the worker; unthreaded, kept until it is over.
    std::shared_ptr<MovieStream> stream_;
    std::string streamName_;

    // Main thread copies of the opened movie's facts.
    bool opened_ = false;
    Facts facts_;
    MovieFrame shown_;
    Texture2D* texture_ = nullptr;
    double clock_ = 0;
    double lastPictureEnd_ = 0;
    bool started_ = false;
    bool paused_ = false;
    bool buffering_ = false;
    // What the stream had received when the stall began.
    size_t bufferingFrom_ = 0;
    bool ended_ = false;
    bool muted_ = false;
    int picturesShown_ = 0;
    uint32_t source_ = 0;
    int queuedBuffers_ = 0;
    bool soundBroken_ = false;
    bool failed_ = false;
};

} // namespace media
