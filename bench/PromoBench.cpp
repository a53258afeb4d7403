// Every kind of banner over a 4096 x 4096 banner picture beside the sample server's picture (768 x 400), in the same
// run: what each costs the main thread (the frame that builds the banner and asks for its picture, and the frame the
// picture lands in and is uploaded), the picture's decode and reduction on the worker not counted. The after-load
// interstitial, the cross-promotion popup's opening and each arrow, the more-games shelf, the result screen's curtain
// and the pause menu's strip. Beside them the picture's decode on the worker, and that decode with its upload.
// Then a banner configuration landing mid-game, the sample server's answer beside a generous one at the bound
// (256 KiB): the main thread's share (the answer's frame and the landing's frame) beside the old way, the whole
// answer parsed, read and applied on the main thread.

#include "bench/BenchHome.h"
#include "game/promotion/MapCrossPromo.h"
#include "game/promotion/MoreGames.h"
#include "game/promotion/PromoBanner.h"
#include "game/promotion/SponsorshipManager.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPictureSide = 4096;
constexpr int kPictureId = 901;
constexpr int kBannerId = 91;
// The sample server's curtain picture: the size the game asks banners for.
constexpr int kSampleWidth = 768;
constexpr int kSampleHeight = 400;
constexpr int kSampleId = 902;

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushPngBytes(png_structp) {}

struct PictureSize {
    int side;
    int height;
};

// The picture of gradientPng. Its size comes by reference: GCC's -Wclobbered flags an int argument that is live
// across setjmp, though nothing changes it.
std::vector<uint8_t> gradientPngSized(const PictureSize& size) {
    const int side = size.side;
    const int height = size.height;
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, side, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(side) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < side; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x * 255 / side);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / side);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>((x + y) * 127 / side);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGB picture of gradients: what a banner picture has, and small enough on disk for the banner's limit.
std::vector<uint8_t> gradientPng(int side, int tall = 0) {
    return gradientPngSized(PictureSize{side, tall > 0 ? tall : side});
}

// The picture every banner shows now.
int shownPicture = kPictureId;

// Every banner system holds one banner over the picture.
void useBanners(int pictureId) {
    shownPicture = pictureId;
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    const BannerConfiguration::Banner record{kBannerId, pictureId, 0, 1, "https://brixgame.org/sample", {}};
    for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_MAP_POP_UP}) {
        CurtainBannerSystem* system = kaAlloc<CurtainBannerSystem>()->initWithLocation(location);
        system->banners->addObject(BaseBanner::createWithRecord(record));
        system->curtainSessions = -1;
        manager->addBannerSystem(system);
        release(system);
    }
    MoreGamesBannerSystem* shelf = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU);
    shelf->banners->addObject(BaseBanner::createWithRecord(record));
    manager->addBannerSystem(shelf);
    release(shelf);
    KaAutoReleasePool::instance()->clearPool(true);
}

// The process's stage: data folder, GL context, screen, and the curtain system holding one banner with the picture.
struct CurtainStage {
    brixbench::BenchHome home{"bench-promo"};
    std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    Preferences* prefs = nullptr;
    bool ready = false;

    CurtainStage() {
        if (!context) {
            return;
        }
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
        ScreenSizeMgr::calculateScreenVariables();
        prefs = kaAlloc<Preferences>()->init();
        BannerSystemManager* manager = BannerSystemManager::sharedInstance();
        const std::vector<uint8_t> picture = gradientPng(kPictureSide);
        const std::vector<uint8_t> sample = gradientPng(kSampleWidth, kSampleHeight);
        if (picture.empty() || picture.size() > BannerConfiguration::MAX_IMAGE_SIZE) {
            return;
        }
        KaNative::FileManager::writeBytes(picture.data(), picture.size(),
                                          BaseBanner::getImagePath(kPictureId)->getUtf8());
        KaNative::FileManager::writeBytes(sample.data(), sample.size(), BaseBanner::getImagePath(kSampleId)->getUtf8());
        for (int id : {kPictureId, kSampleId}) {
            BaseBanner::requestPictureCheck(id);
        }
        BaseBanner::waitForPictureChecks();
        useBanners(kPictureId);
        CurtainBannerSystem* system = static_cast<CurtainBannerSystem*>(
            manager->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS));
        ready = system->hasBannersToShow();
    }
};

CurtainStage& stage() {
    static CurtainStage s;
    return s;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One banner kind on the main thread. build makes it (the frame that asks for its picture) and answers the banner;
// landed answers its picture element once the picture has landed (after the delivery, or the banner's own update).
struct Kind {
    std::function<BaseElement*()> build;
    std::function<BaseElement*(BaseElement*)> landed;
    // Untimed, once the banners are in place: what the timed frames start from.
    std::function<void()> prepare = [] {};
};

// The picture element's first draw: its upload.
void upload(BaseElement* picture) {
    if (picture && std::string(picture->className()) == "Image") {
        if (Texture2D* t = static_cast<Image*>(picture)->texture) {
            t->generateGLTexture(false);
        }
    }
    glFinish();
}

// Times the two main-thread frames of a kind (the worker's decode between them not counted), the worst of each
// reported; the benchmark's own time is their sum per build.
void mainThreadFrames(benchmark::State& state, const Kind& kind) {
    if (!stage().ready) {
        state.SkipWithError("no GL context or no banner");
        return;
    }
    useBanners(state.range(0) == 0 ? kSampleId : kPictureId);
    state.SetLabel(state.range(0) == 0 ? "sample 768x400" : "4096x4096");
    kind.prepare();
    double worstMaking = 0;
    double worstLanding = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        BaseElement* banner = kind.build();
        if (!banner) {
            state.SkipWithError("no banner");
            return;
        }
        retain(banner);
        worstMaking = std::max(worstMaking, millisecondsSince(start));
        state.PauseTiming();
        OutsidePicture::waitForWorker();
        PromoBanner::waitForWorker(60);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        KaNative::MainThreadQueue::deliver(0);
        BaseElement* picture = kind.landed(banner);
        upload(picture);
        worstLanding = std::max(worstLanding, millisecondsSince(start));
        state.PauseTiming();
        if (!picture) {
            state.SkipWithError("the picture never landed");
        }
        release(banner);
        KaAutoReleasePool::instance()->clearPool(true);
        KaNative::MainThreadQueue::deliver(0);
        state.ResumeTiming();
    }
    state.counters["making_frame_ms"] = worstMaking;
    state.counters["landing_frame_ms"] = worstLanding;
    state.counters["worst_frame_ms"] = std::max(worstMaking, worstLanding);
}

class NoButtons : public InterstitialBannerDelegate {
public:
    void interstitialActionPressed(BaseBanner*) override {}
    void interstitialCancelPressed(BaseBanner*) override {}
    void interstitialOpened(BaseBanner*) override {}
    void interstitialClosed(BaseBanner*) override {}
    Button* provideActionButton(BaseBanner*) override { return nullptr; }
    Button* provideCloseButton(BaseBanner*) override { return nullptr; }
};

void BM_Interstitial_MainThreadFrames(benchmark::State& state) {
    static NoButtons owner;
    mainThreadFrames(state,
                     {[] {
                          BaseBanner* banner = BaseBanner::createWithRecord(
                              {kBannerId, shownPicture, 0, 1, "https://brixgame.org/sample", {}});
                          return InterstitialBanner::allocAndAutorelease()->initWithBannerAndDelegate(banner, &owner);
                      },
                      [](BaseElement* b) -> BaseElement* { return static_cast<InterstitialBanner*>(b)->image; }});
}

void BM_CrossPromoOpen_MainThreadFrames(benchmark::State& state) {
    mainThreadFrames(state, {[]() -> BaseElement* { return MapCrossPromo::create(); },
                             [](BaseElement* b) -> BaseElement* { return static_cast<MapCrossPromo*>(b)->image; }});
}

// The popup is open; the frame of an arrow's tap, and the frame its picture lands in.
void BM_CrossPromoArrow_MainThreadFrames(benchmark::State& state) {
    MapCrossPromo* popup = nullptr;
    Kind arrow{[&popup]() -> BaseElement* {
                   popup->nextButton->pressHandlers.call(popup->nextButton);
                   return popup;
               },
               [](BaseElement* b) -> BaseElement* { return static_cast<MapCrossPromo*>(b)->image; }};
    // Opened, and its first picture landed, before the timing.
    arrow.prepare = [&popup] {
        popup = MapCrossPromo::create();
        retain(popup);
        OutsidePicture::waitForWorker();
        KaNative::MainThreadQueue::deliver(0);
    };
    mainThreadFrames(state, arrow);
    if (popup) {
        release(popup);
    }
}

void BM_MoreGames_MainThreadFrames(benchmark::State& state) {
    mainThreadFrames(state, {[]() -> BaseElement* { return MoreGames::create(); },
                             [](BaseElement* b) -> BaseElement* {
                                 MoreGames* shelf = static_cast<MoreGames*>(b);
                                 BaseElement* card =
                                     shelf->descriptions.empty() ? nullptr : shelf->descriptions[0].picture;
                                 return card ? card->getChild(0) : nullptr;
                             }});
}

// The result screen's curtain, shown and pulled down.
void BM_Curtain_MainThreadFrames(benchmark::State& state) {
    mainThreadFrames(state, {[]() -> BaseElement* {
                                 PromoBanner* curtain = PromoBanner::allocAndAutorelease()->initWithLocation(
                                     BANNER_LOCATION_BETWEEN_LEVELS, {});
                                 if (curtain) {
                                     curtain->showBanner();
                                     curtain->update(1.0f / 60);
                                 }
                                 return curtain;
                             },
                             [](BaseElement* b) -> BaseElement* {
                                 PromoBanner* curtain = static_cast<PromoBanner*>(b);
                                 curtain->update(1.0f / 60);
                                 curtain->openMainPromo();
                                 return curtain->previousBannerElement;
                             }});
}

// The pause menu's strip in a room of 150 design units.
void BM_PauseStrip_MainThreadFrames(benchmark::State& state) {
    mainThreadFrames(state, {[]() -> BaseElement* {
                                 PromoBanner* strip = PromoBanner::allocAndAutorelease()->initWithLocation(
                                     BANNER_LOCATION_PAUSE_MENU, {}, 150);
                                 if (strip) {
                                     strip->fitToRoom(150);
                                     strip->showBanner();
                                 }
                                 return strip;
                             },
                             [](BaseElement* b) -> BaseElement* {
                                 PromoBanner* strip = static_cast<PromoBanner*>(b);
                                 strip->update(1.0f / 60);
                                 return strip->previousBannerElement;
                             }});
}

BENCHMARK(BM_Interstitial_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CrossPromoOpen_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CrossPromoArrow_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MoreGames_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Curtain_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PauseStrip_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The curtain over the 4096 x 4096 picture, as the benchmark has always measured it.
void BM_Curtain4096_MainThreadFrames(benchmark::State& state) {
    state.SetLabel("");
    BM_Curtain_MainThreadFrames(state);
}
BENCHMARK(BM_Curtain4096_MainThreadFrames)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The curtain's picture through its one way in: decoded and reduced to the curtain's drawn size on a worker (Decode),
// and with its upload on the main thread after it (DecodeAndUpload), the whole cost the frame once paid.
void curtainPicture(benchmark::State& state, bool upload) {
    if (!stage().ready) {
        state.SkipWithError("no GL context or no banner");
        return;
    }
    const OutsidePicture::Request request =
        BaseBanner::pictureRequest(kPictureId, true, Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    for (auto _ : state) {
        Texture2D* texture = nullptr;
        std::thread worker([&texture, &request] { texture = OutsidePicture::decode(request); });
        worker.join();
        if (!texture) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        if (upload) {
            texture->generateGLTexture(false);
            glFinish();
        }
        state.PauseTiming();
        release(texture);
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
}

void BM_Curtain4096_Decode(benchmark::State& state) {
    curtainPicture(state, false);
}
BENCHMARK(BM_Curtain4096_Decode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Curtain4096_DecodeAndUpload(benchmark::State& state) {
    curtainPicture(state, true);
}
BENCHMARK(BM_Curtain4096_DecodeAndUpload)->Unit(benchmark::kMillisecond)->Iterations(5);

// The old way, kept for the baseline alone: the whole file read, decoded and uploaded on the calling thread at the
// picture's own size (autoreleased), or null when it does not decode.
Texture2D* decodeAndUploadHere(KaString* path, Texture2DPixelFormat format) {
    std::ifstream in(path ? path->getUtf8() : std::string(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Texture2D* texture =
        Texture2D::allocAndAutorelease()->initWithBytes(bytes.data(), static_cast<int>(bytes.size()), true, format);
    return texture->width > 0 && texture->height > 0 ? texture : nullptr;
}

// Baseline: what a banner's frame paid before the one way in, the whole picture read, decoded and uploaded on the main
// thread at its own size (as the banners once made theirs), for either picture.
void BM_FrameDecodeAndUpload_Baseline(benchmark::State& state) {
    if (!stage().ready) {
        state.SkipWithError("no GL context or no banner");
        return;
    }
    const int picture = state.range(0) == 0 ? kSampleId : kPictureId;
    state.SetLabel(state.range(0) == 0 ? "sample 768x400" : "4096x4096");
    for (auto _ : state) {
        Texture2D* texture = decodeAndUploadHere(BaseBanner::getImagePath(picture), kTexture2DPixelFormat_RGB565);
        if (!texture) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        glFinish();
        state.PauseTiming();
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameDecodeAndUpload_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A configuration of size bytes: banners of every kind in every place, each with texts in three languages, as a
// generous server writes them, and spaces to make up the rest.
std::string generousConfiguration(size_t size) {
    const std::string head = "<config><response>change</response><hash>generous</hash>";
    const std::string tail = "</config>";
    std::string places;
    for (int l = 0; BannerConfiguration::locationName(l); ++l) {
        places += std::string(places.empty() ? "" : ",") + BannerConfiguration::locationName(l);
    }
    std::string body;
    for (int id = 1;; ++id) {
        const std::string n = std::to_string(id);
        std::string banner =
            "<banner id=\"" + n + "\" type=\"" + BannerConfiguration::typeName(id % BannerConfiguration::NAMED_TYPES) +
            "\" location=\"" + places + "\" image_id=\"" + std::to_string(700 + id % 8) + "\" weight=\"" +
            std::to_string(id % 5) + "\"><url>https://brixgame.org/promo/" + n + "</url><text><en>Promotion " + n +
            "</en><de>Aktion " + n + "</de><es>Oferta " + n + "</es></text></banner>";
        if (head.size() + body.size() + banner.size() + tail.size() > size) {
            break;
        }
        body += banner;
    }
    return head + body + std::string(size - head.size() - body.size() - tail.size(), ' ') + tail;
}

// The game's banner systems, registered afresh: the curtains, the listener, the interstitials, the shelf and the
// sponsorship.
void registerGameSystems() {
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_MAP_POP_UP}) {
        CurtainBannerSystem* system = kaAlloc<CurtainBannerSystem>()->initWithLocation(location);
        manager->addBannerSystem(system);
        release(system);
    }
    Pyx2BannerSystemListener* listener =
        kaAlloc<Pyx2BannerSystemListener>()->initWithListener([](const BannerConfiguration::Document&) {});
    manager->addBannerSystem(listener);
    release(listener);
    for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_AFTER_LOAD}) {
        InterstitialBannerSystem* system =
            kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(location, {2, 4, -1, -1, -1, 1});
        manager->addBannerSystem(system);
        release(system);
    }
    MoreGamesBannerSystem* shelf = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU);
    manager->addBannerSystem(shelf);
    release(shelf);
    manager->addBannerSystem(SponsorshipManager::instance());
}

// The configuration of the benchmark's argument: 0 the sample server's answer, 1 the generous one at the bound.
const std::string& configurationBytes(int64_t which, benchmark::State& state) {
    static const std::string sample = [] {
        std::string bytes;
        KaNative::FileManager::readFile(BRIX_SAMPLE_BANNER_CONFIG, bytes);
        return bytes;
    }();
    static const std::string generous = generousConfiguration(BannerConfiguration::MAX_ANSWER_SIZE);
    state.SetLabel(which == 0 ? "sample answer" : "256 KiB answer");
    return which == 0 ? sample : generous;
}

// The game's systems registered afresh and the bytes of the benchmark's argument; null (skipped) without a data folder.
const std::string* prepareConfiguration(benchmark::State& state) {
    if (!stage().prefs) {
        state.SkipWithError("no data folder");
        return nullptr;
    }
    registerGameSystems();
    return &configurationBytes(state.range(0), state);
}

// The main thread's frames of a configuration that lands mid-game: the answer's frame hands a copy of its bytes on,
// the worker parses and reads them (not counted), and the landing's frame applies the plain values to every system.
void BM_BannerConfiguration_MainThreadFrames(benchmark::State& state) {
    const std::string* bytes = prepareConfiguration(state);
    if (!bytes) {
        return;
    }
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    double worstAnswer = 0;
    double worstLanding = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto handed = std::make_shared<const std::string>(*bytes);
        std::shared_ptr<const BannerConfiguration::Document> config;
        std::thread worker([&config, handed] {
            config = BannerConfiguration::parse(*handed, "A benchmark's configuration");
            KaAutoReleasePool::instance()->clearPool(true);
        });
        worstAnswer = std::max(worstAnswer, millisecondsSince(start));
        state.PauseTiming();
        worker.join();
        if (!config) {
            state.SkipWithError("the configuration did not parse");
            return;
        }
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        manager->configurationRead(config, true);
        worstLanding = std::max(worstLanding, millisecondsSince(start));
        state.PauseTiming();
        KaAutoReleasePool::instance()->clearPool(true);
        BaseBanner::waitForPictureChecks();
        state.ResumeTiming();
    }
    state.counters["answer_frame_ms"] = worstAnswer;
    state.counters["landing_frame_ms"] = worstLanding;
    state.counters["worst_frame_ms"] = std::max(worstAnswer, worstLanding);
}
BENCHMARK(BM_BannerConfiguration_MainThreadFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: the old way, the answer's frame parsing the whole document into a tree, reading it and applying it on
// the main thread.
void BM_BannerConfiguration_OnTheMainThread_Baseline(benchmark::State& state) {
    const std::string* bytes = prepareConfiguration(state);
    if (!bytes) {
        return;
    }
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    for (auto _ : state) {
        XMLDocument* xml = kaAlloc<XMLDocument>();
        xml->init();
        KaData* data = KaData::dataWithBytes(bytes->data(), static_cast<int>(bytes->size()));
        if (!xml->parseData(data) || !xml->root) {
            state.SkipWithError("the configuration did not parse");
            release(xml);
            return;
        }
        manager->configurationRead(
            std::make_shared<const BannerConfiguration::Document>(BannerConfiguration::readDocument(xml->root)), true);
        release(xml);
        KaAutoReleasePool::instance()->clearPool(true);
        state.PauseTiming();
        BaseBanner::waitForPictureChecks();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BannerConfiguration_OnTheMainThread_Baseline)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

BENCHMARK_MAIN();
