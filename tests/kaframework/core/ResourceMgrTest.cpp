// The resource manager over a small catalogue of its own whose files sit in the test's bundle folder: variant
// choice, every loader, the queue and its counts, failures that still finish a run, the loading thread with its
// delegate, abort and a manager freed under a running load.

#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

KaString* text(const char* s) {
    return kaAlloc<KaString>()->initWithUtf8(s, -1);
}

// Ids of the test catalogue.
enum : int {
    kImage = 0,       // two variants, resolutions 2 and 5, three quads with offsets
    kBar = 1,         // one variant, one quad without offsets (like the loader bars)
    kBinary = 2,      // bytes
    kStrings = 3,     // strings document
    kTree = 4,        // serialized element tree
    kXmlTree = 5,     // XML element description
    kSound = 6,       // a sound, through the sound loader hook
    kMissing = 7,     // binary whose file is missing
    kPlaceholder = 8, // no files at all
    kFont = 9,        // TrueType collection over kFontFile
    kFontFile = 10,   // the font file's bytes
    kBack = 11,       // one quad of page.png
    kLayers = 12,     // two other quads of page.png
    kCount = 13,
};

const float kRects2[] = {0, 0, 8, 4, 8, 0, 4, 4, 0, 4, 2, 2};
const float kOffsets2[] = {1, 2, 0, 0, 3, 3};
const uint8_t kRotated2[] = {0, 1, 0};
const float kRects5[] = {0, 0, 16, 8, 16, 0, 8, 8, 0, 8, 4, 4};
const float kOffsets5[] = {2, 4, 0, 0, 6, 6};
const float kBarRects[] = {0, 0, 13, 7};

const ImageInfo kImage2 = {-1, -1, 0, 4, 1, 1, 20, 10, 3, kRects2, kOffsets2, kRotated2};
const ImageInfo kImage5 = {-1, -1, 0, 4, 1, 1, 40, 20, 3, kRects5, kOffsets5, kRotated2};
const ImageInfo kBarInfo = {-1, -1, 0, 0, 1, 1, -1, -1, 1, kBarRects, nullptr, nullptr};
const float kBackRects[] = {0, 0, 6, 7};
const float kLayersRects[] = {6, 0, 4, 7, 10, 0, 3, 7};
const ImageInfo kBackInfo = {-1, -1, 0, 0, 1, 1, -1, -1, 1, kBackRects, nullptr, nullptr};
const ImageInfo kLayersInfo = {-1, -1, 0, 0, 1, 1, -1, -1, 2, kLayersRects, nullptr, nullptr};
const ElementInfo kSerialized = {0};
const ElementInfo kXml = {1};

struct TestCatalogue {
    ResEntry image[2];
    ResEntry bar[1];
    ResEntry binary[1];
    ResEntry strings[1];
    ResEntry tree[1];
    ResEntry xmlTree[1];
    ResEntry sound[1];
    ResEntry missing[1];
    ResEntry placeholder[2];
    ResEntry font[1];
    ResEntry fontFile[1];
    ResEntry back[1];
    ResEntry layers[1];
    TTFontInfo fontInfo;
    ResRecord rows[kCount];

    TestCatalogue() {
        image[0] = {text("image_640_960.raw"), RES_TYPE_IMAGE, RESOLUTION_640x960, &kImage2};
        image[1] = {text("image_1536_2048.raw"), RES_TYPE_IMAGE, RESOLUTION_1536x2048, &kImage5};
        bar[0] = {text("bar.png"), RES_TYPE_IMAGE, RESOLUTION_ANY, &kBarInfo};
        binary[0] = {text("data.bin"), RES_TYPE_BINARY, RESOLUTION_ANY, nullptr};
        strings[0] = {text("strings.xml"), RES_TYPE_STRINGS, RESOLUTION_ANY, nullptr};
        tree[0] = {text("tree.pb"), RES_TYPE_ELEMENT, RESOLUTION_640x960, &kSerialized};
        xmlTree[0] = {text("popup.xml"), RES_TYPE_ELEMENT, RESOLUTION_640x960, &kXml};
        sound[0] = {text("tap.caf"), RES_TYPE_SOUND, RESOLUTION_ANY, nullptr};
        missing[0] = {text("nowhere.bin"), RES_TYPE_BINARY, RESOLUTION_ANY, nullptr};
        placeholder[0] = {nullptr, RES_TYPE_IMAGE, RESOLUTION_640x960, nullptr};
        placeholder[1] = {nullptr, RES_TYPE_IMAGE, RESOLUTION_1536x2048, nullptr};
        fontInfo.style = 2;
        fontInfo.shadowOffsetX = 2;
        fontInfo.shadowOffsetY = 2;
        fontInfo.shadowParameter = 0.5f;
        fontInfo.files.push_back({kFontFile, 0, 20, text(""), {{0x30, 0x39}}});
        font[0] = {text("font_collection."), RES_TYPE_TRUETYPE_FONT, RESOLUTION_ANY, &fontInfo};
        fontFile[0] = {text("font.ttf"), RES_TYPE_BINARY, RESOLUTION_ANY, nullptr};
        back[0] = {text("page.png"), RES_TYPE_IMAGE, RESOLUTION_ANY, &kBackInfo};
        layers[0] = {text("page.png"), RES_TYPE_IMAGE, RESOLUTION_ANY, &kLayersInfo};
        rows[kImage] = {image, 2};
        rows[kBar] = {bar, 1};
        rows[kBinary] = {binary, 1};
        rows[kStrings] = {strings, 1};
        rows[kTree] = {tree, 1};
        rows[kXmlTree] = {xmlTree, 1};
        rows[kSound] = {sound, 1};
        rows[kMissing] = {missing, 1};
        rows[kPlaceholder] = {placeholder, 2};
        rows[kFont] = {font, 1};
        rows[kFontFile] = {fontFile, 1};
        rows[kBack] = {back, 1};
        rows[kLayers] = {layers, 1};
    }
    ~TestCatalogue() {
        for (ResRecord& row : rows) {
            for (int i = 0; i < row.count; ++i) {
                if (row.entries[i].path) {
                    release(row.entries[i].path);
                }
            }
        }
        release(fontInfo.files[0].characters);
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class ResourceMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = brixtest::homePath("bundle");
        std::string command = "mkdir -p '" + bundle + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
        const std::string raw = fileBytes(brixtest::fixturePath("images/rgba.raw"));
        writeFile(bundle + "/image_640_960.raw", raw);
        writeFile(bundle + "/image_1536_2048.raw", raw);
        writeFile(bundle + "/bar.png", fileBytes(brixtest::fixturePath("images/rgba8.png")));
        writeFile(bundle + "/page.png", fileBytes(brixtest::fixturePath("images/rgba8.png")));
        writeFile(bundle + "/data.bin", "twelve bytes");
        writeFile(bundle + "/strings.xml", "<s locales=\"en,de\"><a><en>Hello</en><de>Hallo</de></a></s>");
        writeFile(bundle + "/tree.pb", fileBytes(brixtest::fixturePath("elements/tree.bin")));
        writeFile(bundle + "/popup.xml",
                  "<BaseElement name=\"root\"><BaseElement name=\"btn_close\" width=\"4\"/></BaseElement>");
        writeFile(bundle + "/tap.caf", "caff");
        writeFile(bundle + "/font.ttf", fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        manager = kaAlloc<ResourceMgr>()->init();
        manager->setResList(catalogue.rows, kCount);
        const Resolution fallbacks[] = {RESOLUTION_640x960};
        manager->resolution = RESOLUTION_640x960;
        manager->setFallbackResolutions(fallbacks, 1);
    }
    void TearDown() override {
        ResourceMgr::waitForLoadingThreads();
        if (manager) {
            release(manager);
        }
        ::unsetenv("BRIX_BUNDLE");
        KaAutoReleasePool::instance()->clearPool(true);
    }

    // Queues ids and loads them on this thread.
    void loadNow(std::initializer_list<int> ids) {
        manager->initLoading();
        for (int id : ids) {
            manager->addResourceToLoadQueue(id);
        }
        manager->loadImmediately(false);
    }

    TestCatalogue catalogue;
    std::string bundle;
    ResourceMgr* manager = nullptr;
};

// Records the calls; each thread's view of them is guarded.
class RecordingDelegate : public ResourceMgrDelegate {
public:
    void resourceLoaded(int id) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        loaded.push_back(id);
        if (onLoaded) {
            onLoaded(id);
        }
    }
    void allResourcesLoaded() override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ++finished;
    }
    std::vector<int> loadedIds() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return loaded;
    }
    int finishedCount() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return finished;
    }

    std::recursive_mutex mutex;
    std::vector<int> loaded;
    int finished = 0;
    std::function<void(int)> onLoaded;
};

} // namespace

TEST_F(ResourceMgrTest, VariantChoice) {
    struct Case {
        int id;
        int32_t resolution;
        std::vector<Resolution> fallbacks;
        Resolution asked;
        int32_t expected;
    };
    const Case cases[] = {
        {kImage, RESOLUTION_640x960, {}, RESOLUTION_ANY, RESOLUTION_640x960},
        {kImage, RESOLUTION_1536x2048, {}, RESOLUTION_ANY, RESOLUTION_1536x2048},
        {kImage, RESOLUTION_640x960, {}, RESOLUTION_1536x2048, RESOLUTION_1536x2048},
        {kImage, RESOLUTION_SMALL, {RESOLUTION_1536x2048}, RESOLUTION_ANY, RESOLUTION_1536x2048},
        {kImage, RESOLUTION_INTERMEDIATE, {RESOLUTION_SMALL, RESOLUTION_640x960}, RESOLUTION_ANY, RESOLUTION_640x960},
        // Neither the resolution nor a fallback: the first entry.
        {kImage, RESOLUTION_INTERMEDIATE, {RESOLUTION_SMALL}, RESOLUTION_ANY, RESOLUTION_640x960},
        // A one-entry row answers its entry whatever is asked.
        {kTree, RESOLUTION_1536x2048, {}, RESOLUTION_1536x2048, RESOLUTION_640x960},
        {kBinary, RESOLUTION_1536x2048, {}, RESOLUTION_SMALL, RESOLUTION_ANY},
    };
    for (const Case& c : cases) {
        manager->resolution = c.resolution;
        manager->setFallbackResolutions(c.fallbacks.data(), c.fallbacks.size());
        EXPECT_EQ(manager->getResourceEntry(c.id, c.asked).resolution, c.expected)
            << c.id << " at " << c.resolution << " asked " << c.asked;
    }
    manager->resolution = RESOLUTION_1536x2048;
    manager->normalScales[RESOLUTION_1536x2048] = 2;
    manager->normalScales[RESOLUTION_640x960] = 1;
    EXPECT_EQ(manager->getNormalScaleX(catalogue.image[0]), 1);
    EXPECT_EQ(manager->getNormalScaleY(catalogue.image[1]), 2);
    // Resolution 0 takes the manager's.
    EXPECT_EQ(manager->getNormalScaleX(catalogue.binary[0]), 2);
    EXPECT_EQ(manager->getResPath(kImage, RESOLUTION_640x960)->getUtf8(), "image_640_960.raw");
    EXPECT_EQ(manager->getResourceIDFromPath(KaString::createWithUtf8("tree.pb")), kTree);
    EXPECT_EQ(manager->getResourceIDFromPath(KaString::createWithUtf8("image_1536_2048.raw")), -1);
}

TEST_F(ResourceMgrTest, IdsOutsideTheCatalogueAreRefused) {
    brixtest::LogCapture log;
    EXPECT_EQ(manager->getResourceEntry(kCount, RESOLUTION_ANY).path, nullptr);
    EXPECT_EQ(manager->getResourceEntry(-1, RESOLUTION_ANY).path, nullptr);
    EXPECT_FALSE(manager->hasResource(kCount + 5));
    EXPECT_EQ(manager->getString(quadId(kCount, 1)), nullptr);
    loadNow({-3, kCount, kPlaceholder});
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_EQ(manager->failedCount(), 3);
    EXPECT_EQ(manager->getPercentLoaded(), 100);
    EXPECT_TRUE(log.contains("resource id " + std::to_string(kCount) + " is outside the catalogue"));
    EXPECT_TRUE(log.contains("resource id -3 is outside the catalogue"));
    EXPECT_TRUE(log.contains("resource 8 has no file"));
}

TEST_F(ResourceMgrTest, TextureFromItsVariantWithQuadsInDesignUnits) {
    manager->resolution = RESOLUTION_1536x2048;
    manager->normalScales[RESOLUTION_1536x2048] = 2;
    loadNow({kImage, kBar});
    auto* texture = static_cast<Texture2D*>(manager->getResource(kImage));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->valueTag, kImage);
    EXPECT_TRUE(texture->isInLiveList());
    EXPECT_TRUE(texture->isParkable()) << "its file gives the pixels again";
    EXPECT_EQ(texture->width, 14u); // 13 x 7 rounded up to even
    EXPECT_EQ(texture->scaleX, 2);
    ASSERT_EQ(texture->quadsCount, 3);
    EXPECT_EQ(texture->quadRects[0].width, 8); // 16 atlas pixels / 2
    EXPECT_EQ(texture->quadRects[1].x, 8);
    EXPECT_EQ(texture->quadRotated[1], 1);
    EXPECT_EQ(texture->quadOffsets[0].x, 1);
    EXPECT_EQ(texture->quadOffsets[2].y, 3);
    EXPECT_EQ(texture->uncutWidth, 20);
    EXPECT_EQ(texture->uncutHeight, 10);
    EXPECT_EQ(manager->getResourceID(texture), kImage);

    // No offsets: no full size either. An entry for every resolution takes the manager's scale.
    auto* bar = static_cast<Texture2D*>(manager->getResource(kBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(std::isnan(bar->uncutWidth));
    EXPECT_EQ(bar->quadRects[0].width, 6.5f);
    EXPECT_EQ(manager->getResourceID(KaString::createWithUtf8("not loaded")), -1);
}

// Images packed into one file draw from one page: the file is read once, each image keeps its own quads, an image
// freed and loaded again while the other stays takes the same page, and the page goes with the last of them. An
// image with a file of its own keeps its own pixels.
TEST_F(ResourceMgrTest, ImagesOfOneFileShareOnePage) {
    const int liveBefore = Texture2D::liveTextureCount();
    loadNow({kBack, kLayers, kBar});
    auto* back = static_cast<Texture2D*>(manager->getResource(kBack));
    auto* layers = static_cast<Texture2D*>(manager->getResource(kLayers));
    auto* bar = static_cast<Texture2D*>(manager->getResource(kBar));
    ASSERT_TRUE(back && layers && bar);
    Texture2D* page = back->sharedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(layers->sharedPage(), page);
    EXPECT_EQ(bar->sharedPage(), nullptr);
    EXPECT_NE(bar->pixels, nullptr);
    EXPECT_NE(page->pixels, nullptr);
    EXPECT_TRUE(page->isParkable()) << "its file gives the pixels again";
    EXPECT_TRUE(page->isInLiveList());
    EXPECT_EQ(back->pixels, nullptr);
    EXPECT_FALSE(back->isParkable());
    EXPECT_TRUE(layers->isInLiveList());
    EXPECT_EQ(layers->valueTag, kLayers);
    EXPECT_EQ(manager->getResourceID(layers), kLayers);
    EXPECT_EQ(layers->width, 14u);
    ASSERT_EQ(back->quadsCount, 1);
    ASSERT_EQ(layers->quadsCount, 2);
    EXPECT_EQ(layers->quadRects[1].x, 10);
    EXPECT_FLOAT_EQ(layers->getTextureCoordinates(0, Rectangle{0, 0, 4, 7}).tl.x, 6.0f / 14);
    EXPECT_FLOAT_EQ(back->getTextureCoordinates(0, Rectangle{0, 0, 6, 7}).tr.x, 6.0f / 14);

    manager->freeResource(kBack);
    loadNow({kBack});
    back = static_cast<Texture2D*>(manager->getResource(kBack));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sharedPage(), page);

    manager->freeResource(kBack);
    manager->freeResource(kLayers);
    manager->freeResource(kBar);
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(Texture2D::liveTextureCount(), liveBefore);
}

// The headless GL context, current for one test of this fixture.
struct GLFrame : brixtest::GLTest {
    GLFrame() { SetUp(); }
    ~GLFrame() override { TearDown(); }
    void TestBody() override {}
};

// Pictures made ready for a screen's first draw (only those its tree uses): one that gave its pixels back is decoded
// again on a loading thread, the images of one file are sent once through their page, a slice a step, and one whose
// file went away goes up empty: the preparation always ends, and nothing is decoded on this (the main) thread.
TEST_F(ResourceMgrTest, PicturesMadeReadyForTheirFirstDrawAreDecodedOffThisThreadAndSentInSlices) {
    GLFrame gl;
    brixtest::LogCapture log;
    loadNow({kImage, kBack, kLayers, kBinary});
    auto* image = static_cast<Texture2D*>(manager->getResource(kImage));
    Texture2D* page = static_cast<Texture2D*>(manager->getResource(kBack))->sharedPage();
    ASSERT_TRUE(image && page);
    ASSERT_GT(Texture2D::parkIdlePixels(0, -1), 0u);
    ASSERT_TRUE(image->parked && page->parked);
    ASSERT_EQ(std::remove((bundle + "/image_640_960.raw").c_str()), 0);
    const int loads = Texture2D::mainThreadFileLoads();

    // Pictures the screen's tree does not use are left alone.
    manager->prepareForFirstDraw({kImage, kBack, kLayers}, {});
    EXPECT_TRUE(manager->stepPreparation()) << "nothing to make ready";
    EXPECT_TRUE(page->parked && !page->isUploaded() && page->isParkable());

    // An image of the page names the page.
    Texture2D* back = static_cast<Texture2D*>(manager->getResource(kBack));
    manager->prepareForFirstDraw({kImage, kBack, kLayers, kBinary, kCount + 5}, {image, back});
    EXPECT_FALSE(page->isParkable()) << "it keeps its pixels until they are sent";
    int steps = 0;
    // A row of the page a step, after the step that decodes and the one that makes its storage.
    const size_t row = page->width * 4;
    while (!manager->stepPreparation(row) && steps < 100) {
        ResourceMgr::waitForLoadingThreads();
        ++steps;
    }
    EXPECT_GE(steps, static_cast<int>(page->height) + 1);
    EXPECT_LT(steps, 100);
    EXPECT_EQ(Texture2D::mainThreadFileLoads(), loads);
    EXPECT_TRUE(page->isUploaded());
    EXPECT_EQ(page->pixels, nullptr);
    EXPECT_TRUE(page->isParkable()) << "as it was";
    EXPECT_TRUE(image->isUploaded()) << "empty, as its first draw would have left it";
    EXPECT_TRUE(log.contains("image_640_960.raw"));
    EXPECT_TRUE(manager->stepPreparation()) << "nothing left";
}

TEST_F(ResourceMgrTest, BytesStringsTreesAndFonts) {
    loadNow({kBinary, kStrings, kTree, kXmlTree, kFontFile, kFont});
    EXPECT_EQ(manager->loadedCount, 6);
    auto* bytes = static_cast<KaData*>(manager->getResource(kBinary));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->length, 12);
    EXPECT_EQ(manager->getString(quadId(kStrings, 0))->getUtf8(), "Hello");

    // Every loaded tree is named after its file.
    auto* tree = static_cast<BaseElement*>(manager->getResource(kTree));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->name->getUtf8(), "tree.pb");
    auto* popup = static_cast<BaseElement*>(manager->getResource(kXmlTree));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->name->getUtf8(), "popup.xml");
    EXPECT_NE(popup->getChildWithName(KaString::createWithUtf8("btn_close")), nullptr);

    auto* font = static_cast<KaF::CompositeFont*>(manager->getResource(kFont));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->fonts.size(), 1u);
    EXPECT_STREQ(font->fonts[0]->className(), "FontWithShadow");
    // The range restricts the file to the digits.
    EXPECT_GE(font->getGlyphForUnicodeCodepoint('7').glyph, 0);
    EXPECT_EQ(font->getGlyphForUnicodeCodepoint('A').glyph, -1);
}

TEST_F(ResourceMgrTest, FailuresFinishTheRunWithALogLine) {
    brixtest::LogCapture log;
    RecordingDelegate delegate;
    manager->initLoading();
    manager->delegate = &delegate;
    for (int id : {kBinary, kMissing, kSound}) {
        manager->addResourceToLoadQueue(id);
    }
    manager->loadImmediately(false);
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(manager->getPercentLoaded(), 100);
    EXPECT_EQ(manager->loadedCount, 1);
    EXPECT_EQ(manager->failedCount(), 2);
    EXPECT_EQ(delegate.loadedIds(), std::vector<int>{kBinary});
    EXPECT_EQ(delegate.finishedCount(), 1);
    EXPECT_TRUE(log.contains("resource 7 ('nowhere.bin') failed to load"));
    EXPECT_TRUE(log.contains("no sound loader is installed"));
    EXPECT_FALSE(manager->hasResource(kMissing));
}

// A picture or a tree whose file is missing or damaged is a failure of its run, said in one line that names the
// file; a picture still stands in empty (what draws it draws nothing), and a tree keeps what a damaged file held.
TEST_F(ResourceMgrTest, MissingOrDamagedPicturesAndTreesCountAsFailedAndNameTheirFile) {
    const std::string tree = fileBytes(brixtest::fixturePath("elements/tree.bin"));
    struct Case {
        const char* name;
        int id;
        const char* file;
        std::string bytes; // what the file holds; "-" for no file
        bool standsIn;
    };
    const Case cases[] = {
        {"a missing atlas", kBar, "bar.png", "-", true},
        {"an atlas that is no picture", kBar, "bar.png", "not a picture at all", true},
        {"a PNG cut short", kBar, "bar.png", fileBytes(brixtest::fixturePath("images/rgba8.png")).substr(0, 60), true},
        {"a tree cut short", kTree, "tree.pb", tree.substr(0, tree.size() / 2), false},
        // A whole message, but its root's type is a value no tree has: the required field reads as unset.
        {"a tree without its required fields", kTree, "tree.pb", std::string("\x08\x63", 2), true},
        {"an empty tree file", kTree, "tree.pb", "", false},
        {"a missing tree", kTree, "tree.pb", "-", false},
        {"an XML tree that is not well-formed", kXmlTree, "popup.xml", "<BaseElement name=\"root\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bundle + "/" + c.file;
        ::unlink(path.c_str());
        if (c.bytes != "-") {
            writeFile(path, c.bytes);
        }
        manager->freeResource(c.id);
        brixtest::LogCapture log;
        loadNow({c.id});
        EXPECT_EQ(manager->failedCount(), 1);
        EXPECT_EQ(manager->loadedCount, 0);
        EXPECT_TRUE(manager->isAllLoaded()) << "the run still completes";
        int naming = 0;
        int failures = 0;
        for (const std::string& line : log.lines()) {
            const bool failure = line.find("failed to load") != std::string::npos;
            failures += failure;
            naming += failure && line.find(std::string("'") + c.file + "'") != std::string::npos;
        }
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(naming, 1);
        EXPECT_EQ(manager->hasResource(c.id), c.standsIn);
    }
}

TEST_F(ResourceMgrTest, SoundsComeFromTheInstalledLoader) {
    static std::string asked;
    ResourceMgr::setSoundLoader([](KaString* path) -> KaObject* {
        asked = path->getUtf8();
        return KaData::dataWithContentsOfFile(path);
    });
    loadNow({kSound});
    EXPECT_TRUE(manager->hasResource(kSound));
    EXPECT_EQ(asked, bundle + "/tap.caf");
}

TEST_F(ResourceMgrTest, QueueCountsPacksAndFreeing) {
    EXPECT_EQ(manager->getPercentLoaded(), 100);
    EXPECT_FALSE(manager->isBusy());

    manager->initLoading();
    const int pack[] = {kBinary, kStrings, kBinary, -1};
    manager->loadPack(pack);
    // Queued twice, loaded twice: the second object replaces the first.
    EXPECT_EQ(manager->queuedCount, 3);
    EXPECT_TRUE(manager->isBusy());
    EXPECT_EQ(manager->getPercentLoaded(), 0);
    manager->loadImmediately(false);
    EXPECT_EQ(manager->loadedCount, 3);
    EXPECT_TRUE(manager->isAllLoaded());

    // Loaded ids are skipped.
    manager->initLoading();
    const int more[] = {kBinary, kTree, -1};
    manager->loadPack(more);
    EXPECT_EQ(manager->queuedCount, 1);

    // freePack frees from the last id to the first; an id that is not loaded is skipped.
    class FreeOrder : public ResourceMgr {
    public:
        void freeResource(int id) override {
            order.push_back(id);
            ResourceMgr::freeResource(id);
        }
        std::vector<int> order;
    };
    auto* recorder = kaAlloc<FreeOrder>();
    recorder->init();
    recorder->setResList(catalogue.rows, kCount);
    recorder->initLoading();
    recorder->addResourceToLoadQueue(kBinary);
    recorder->addResourceToLoadQueue(kStrings);
    recorder->loadImmediately(false);
    const int freeing[] = {kBinary, kMissing, kStrings, -1};
    recorder->freePack(freeing);
    EXPECT_EQ(recorder->order, (std::vector<int>{kStrings, kMissing, kBinary}));
    EXPECT_FALSE(recorder->hasResource(kBinary));
    EXPECT_FALSE(recorder->hasResource(kStrings));
    release(recorder);
}

TEST_F(ResourceMgrTest, LoadingThreadNotifiesItsDelegate) {
    RecordingDelegate delegate;
    manager->initLoading();
    manager->delegate = &delegate;
    for (int id : {kImage, kBinary, kMissing, kTree}) {
        manager->addResourceToLoadQueue(id);
    }
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_EQ(manager->getPercentLoaded(), 100);
    EXPECT_EQ(delegate.loadedIds(), (std::vector<int>{kImage, kBinary, kTree}));
    EXPECT_EQ(delegate.finishedCount(), 1);
    // Decoded on the thread, uploaded later on the main thread.
    auto* texture = static_cast<Texture2D*>(manager->getResource(kImage));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->isUploaded());
    EXPECT_NE(texture->pixels, nullptr);
}

TEST_F(ResourceMgrTest, AbortDuringARunFreesTheQueuedIds) {
    RecordingDelegate delegate;
    manager->initLoading();
    manager->delegate = &delegate;
    for (int id : {kBinary, kStrings, kImage, kTree}) {
        manager->addResourceToLoadQueue(id);
    }
    // The abort comes in while the thread holds the loader lock after its first resource, as it would from the
    // main thread between two resources.
    delegate.onLoaded = [this](int id) {
        if (id == kBinary) {
            manager->abortLoading();
        }
    };
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    EXPECT_EQ(delegate.loadedIds(), std::vector<int>{kBinary});
    EXPECT_EQ(delegate.finishedCount(), 1);
    for (int id : {kBinary, kStrings, kImage, kTree}) {
        EXPECT_FALSE(manager->hasResource(id)) << id;
    }
}

TEST_F(ResourceMgrTest, ANewRunStopsTheOldThread) {
    RecordingDelegate first, second;
    manager->initLoading();
    manager->delegate = &first;
    manager->addResourceToLoadQueue(kBinary);
    manager->addResourceToLoadQueue(kStrings);
    first.onLoaded = [&](int) {
        manager->initLoading();
        manager->delegate = &second;
        manager->addResourceToLoadQueue(kTree);
    };
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    // The old thread counted nothing into the new run and told its delegate nothing.
    EXPECT_EQ(first.loadedIds(), std::vector<int>{kBinary});
    EXPECT_EQ(first.finishedCount(), 0);
    EXPECT_EQ(second.finishedCount(), 0);
    EXPECT_FALSE(manager->hasResource(kStrings));
    EXPECT_EQ(manager->queuedCount, 1);
    EXPECT_EQ(manager->loadedCount, 0);
    manager->loadImmediately(false);
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_EQ(second.loadedIds(), std::vector<int>{kTree});
}

TEST_F(ResourceMgrTest, AThreadThatOutlivesItsManagerStops) {
    RecordingDelegate delegate;
    manager->initLoading();
    manager->delegate = &delegate;
    manager->addResourceToLoadQueue(kBinary);
    manager->addResourceToLoadQueue(kStrings);
    delegate.onLoaded = [this](int) { releaseAndNull(manager); };
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(delegate.loadedIds(), std::vector<int>{kBinary});
    EXPECT_EQ(delegate.finishedCount(), 0);
}

// Under ThreadSanitizer: packs loaded and aborted over and over while this thread reads the progress.
TEST_F(ResourceMgrTest, LoadAndAbortInALoopWhileReadingProgress) {
    const int pack[] = {kImage, kBar, kBinary, kStrings, kTree, kMissing, -1};
    float seen = 0;
    for (int round = 0; round < 40; ++round) {
        manager->initLoading();
        manager->loadPack(pack);
        manager->loadAsync();
        for (int poll = 0; poll < 200; ++poll) {
            seen += manager->getPercentLoaded();
            manager->isAllLoaded();
        }
        if (round % 2 == 0) {
            manager->abortLoading();
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
    ResourceMgr::waitForLoadingThreads();
    manager->initLoading();
    manager->loadPack(pack);
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_GE(seen, 0);
}
