#pragma once
// BaseBanner: one banner of the banner server's configuration (its ids, weight, link and texts); its picture is
// the downloaded file "bannerimage_<image id>" in the caches folder. BaseBannerSystem: the banners of one (type,
// location) pair, handed a configuration by the banner system manager, which retains every registered system.
// Main thread only.

#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/OutsidePicture.h" // Required for: the picture's one way in

#include <functional>
#include <map>
#include <string>

class Image;
class KaString;

class BaseBanner : public KaObject {
public:
    // Autoreleased, from the reader's record.
    static BaseBanner* createWithRecord(const BannerConfiguration::Banner& record);
    const char* className() const override { return "BaseBanner"; }

    // Autoreleased: the internal path of "bannerimage_<imageId>".
    static KaString* getImagePath(int imageId);
    // The picture file exists and its header names a picture of a size we decode; stored in valid and returned.
    virtual bool checkValid();
    // Main thread: the picture decoded on the picture worker (RGB565 when rgb565), reduced to fit drawnAtMost (design
    // units on this screen; 0 on a side leaves it free); landed then gets an autoreleased image, or null when the file
    // is missing, empty or not a picture, on the main thread. Cancel the ticket when the picture is no longer wanted.
    OutsidePicture::Ticket getImage(bool rgb565, Vector drawnAtMost, std::function<void(Image*)> landed) const;
    // The request for a picture id drawn at most that size (design units), made on the main thread; a worker that
    // builds a page decodes it with OutsidePicture::decode.
    static OutsidePicture::Request pictureRequest(int imageId, bool rgb565, Vector drawnAtMost);
    // The same for a picture id, touching no banner: what a worker thread may call. Never reads the file: the
    // answer is the kept check of this picture file (kept while its size and time stay), and a picture not yet
    // checked is false while its check is handed to the checking worker. Only what is shown is decoded.
    static bool pictureIsValid(int imageId);
    // Any thread: the picture's header is read on the checking worker unless its check is kept or waiting.
    static void requestPictureCheck(int imageId);
    // Blocks until no picture check waits (tests, and a tool that must answer at once); never the frame loop.
    static void waitForPictureChecks();
    // The kept checks go; a check under way keeps nothing (tests).
    static void forgetCheckedPictures();
    // Autoreleased: the text in the game's language ("PREFS_LOCALE"), else the English one, else null.
    KaString* getString() const;

    int id = 0;
    int imageId = 0;
    int packId = 0;
    int weight = 0;
    // Set when a curtain system hands it out as its forced banner.
    bool forced = false;
    std::string url;
    std::map<std::string, std::string> texts;
    bool valid = false;
};

class BaseBannerSystem : public KaObject {
public:
    // Stores both and starts without banners.
    BaseBannerSystem* initWithTypeLocation(int type, int location);
    void dealloc() override;
    const char* className() const override { return "BaseBannerSystem"; }

    // A new ad session began; nothing here.
    virtual void onNewSession() {}
    // Drops the banners and takes this system's banners from the configuration (read off the main thread).
    virtual void cacheWithConfiguration(const BannerConfiguration::Document& config);
    // True when there is any banner.
    virtual bool hasBannersToShow() const;

    int type = 0;
    int location = 0;
    // Owned, in document order.
    KaArray<BaseBanner>* banners = nullptr;
};
