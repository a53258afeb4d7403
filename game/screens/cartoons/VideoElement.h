#pragma once
// The tiles of the cartoon lists. VideoElement: a frame over a picture fetched lazily through the batch image
// loader (cached in the internal folder), a title and a squeeze when pressed. VideoEpisodeElement shows one video
// with a "new" badge until it was watched; VideoCollectionElement one playlist with the number of its videos.
// The batch image loader decodes on its worker and hands the picture over through the main thread's queue
// (engine objects are counted without atomics, so only the main thread touches them); the tile then puts it in
// place at its next update, so a delivery never changes the tree while it is updated or drawn.

#include "game/cartoons/Playlist.h"
#include "kaframework/net/ImageBatchLoader.h"
#include "kaframework/visual/BaseElement.h"

class Button;
class Image;
class KaString;
class VideoEpisodeElement;
class VideoCollectionElement;

class VideoEpisodeElementDelegate {
public:
    virtual void onEpisodePressed(VideoEpisodeElement* tile) = 0;

protected:
    ~VideoEpisodeElementDelegate() = default;
};

class VideoCollectionElementDelegate {
public:
    virtual void onCollectionPressed(VideoCollectionElement* tile) = 0;

protected:
    ~VideoCollectionElementDelegate() = default;
};

class VideoElement : public BaseElement, public ImageBatchLoaderDelegate {
public:
    // The press: a squeeze, an overshoot and back within 19/42 s.
    static constexpr float kPressSeconds = 19.0f / 42.0f;

    const char* className() const override { return "VideoElement"; }
    BaseElement* init() override;
    void dealloc() override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;

    // The frame of the quad, the picture and title holders and the picture's background.
    virtual void addElement(int frameQuad);
    virtual KaString* getImageUrl() = 0;
    virtual KaString* getImageFilename() = 0;
    // Waits transparent at scale 0.1 for the delay, then pops in within 11/30 s.
    virtual void addAppearanceTimeline(float delay);
    // Main thread: the picture is kept (retained) for the next update.
    void onImageLoaded(Image* image) override;
    virtual void onPressed() {}
    virtual void updateBadge() {}

    // Starts fetching the picture (the stored file when it is valid); nothing without a URL or a file name.
    void loadImage();
    void setTitle(const std::string& text);
    // Drops a shown picture (it comes back when the tile is near the view again).
    void dropPicture();
    bool pictureFileExists();

    ImageBatchLoader* loader = nullptr; // retained
    BaseElement* titleHolder = nullptr;
    BaseElement* pictureHolder = nullptr;
    Button* pictureButton = nullptr; // a child of the picture holder
    bool pictureLoaded = false;
    float visibleTime = 0;
    int pressTimeline = -1;
    int appearanceTimeline = -1;

private:
    void attachPicture(Image* image);

    Image* pendingPicture_ = nullptr; // retained
};

class VideoEpisodeElement : public VideoElement {
public:
    static VideoEpisodeElement* allocAndAutorelease();
    const char* className() const override { return "VideoEpisodeElement"; }
    virtual VideoEpisodeElement* init(const Video& video, VideoEpisodeElementDelegate* delegate);
    using VideoElement::init;
    KaString* getImageUrl() override;
    KaString* getImageFilename() override;
    void onPressed() override;
    // The "new" badge while the video was never watched.
    void updateBadge() override;

    Video video;
    VideoEpisodeElementDelegate* delegate = nullptr; // not owned
    BaseElement* badge = nullptr;                    // a child, or null
};

class VideoCollectionElement : public VideoElement {
public:
    static VideoCollectionElement* allocAndAutorelease();
    const char* className() const override { return "VideoCollectionElement"; }
    virtual VideoCollectionElement* init(const Playlist& playlist, VideoCollectionElementDelegate* delegate);
    using VideoElement::init;
    KaString* getImageUrl() override;
    KaString* getImageFilename() override;
    void onPressed() override;

    Playlist playlist;
    VideoCollectionElementDelegate* delegate = nullptr; // not owned
};
