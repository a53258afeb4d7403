// The bundle built from bundle-src: every catalogue id loads through the game's resource manager at both
// resolutions, with the kind, quad count, full size and pixel format its catalogue row gives, and every element
// tree has every part the code looks up by name.

#include "game/resources/ElementNames.h"
#include "game/resources/ResourceCatalogue.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

using brixtest::GameResources;

namespace {

std::string pathOf(int id) {
    const ResEntry& entry = resData()[id].entries[0];
    return entry.path ? entry.path->getUtf8() : std::string();
}

// What a loaded image must be, from its catalogue entry at the current resolution.
void checkImage(int id, const ResEntry& entry, Texture2D* texture, float screenWidth) {
    const ImageInfo* info = imageInfoOf(entry);
    ASSERT_NE(info, nullptr) << id;
    const std::string what = std::to_string(id) + " " + pathOf(id) + " at " + std::to_string(int(screenWidth));
    EXPECT_EQ(texture->quadsCount, info->quadCount) << what;
    // Raw files hold their pixels in the row's format and PNG pictures are converted to it; the JPEG and WebP
    // decoders give RGBA8888 whatever the row says.
    const std::string path = pathOf(id);
    const bool decodedToRgba = path.ends_with(".jpeg") || path.ends_with(".webp");
    EXPECT_EQ(int(texture->pixelFormat), decodedToRgba ? int(kTexture2DPixelFormat_RGBA8888) : info->pixelFormat)
        << what;
    // The images of a page draw from its pixels.
    EXPECT_NE((texture->sharedPage() ? texture->sharedPage() : texture)->pixels, nullptr) << what;
    if (info->fullWidth > 0) {
        // Full sizes are in design units whatever the variant.
        const float scale = screenWidth > 1000 ? 2 : 1;
        EXPECT_NEAR(texture->uncutWidth, info->fullWidth / scale, 0.01) << what;
        EXPECT_NEAR(texture->uncutHeight, info->fullHeight / scale, 0.01) << what;
    } else {
        EXPECT_TRUE(std::isnan(texture->uncutWidth)) << what;
    }
    // The file is as large as the bounding box of its quads: no quad reaches past the pixels.
    for (int q = 0; q < texture->quadsCount; ++q) {
        const float* r = info->quadRects + 4 * q;
        const bool turned = info->quadRotated && info->quadRotated[q];
        EXPECT_LE(r[0] + (turned ? r[3] : r[2]), float(texture->width) + 0.01f) << what << " quad " << q;
        EXPECT_LE(r[1] + (turned ? r[2] : r[3]), float(texture->height) + 0.01f) << what << " quad " << q;
    }
}

} // namespace

TEST_F(GameResources, EveryCatalogueIdLoadsFromTheGeneratedBundleAsItsRowSays) {
    for (float width : {640.0f, 1536.0f}) {
        useScreen(width, width * 1.5f);
        brixtest::LogCapture log;
        manager->initLoading();
        int queued = 0;
        // Element trees last: a tree's image parts take their textures when the tree is made.
        for (bool trees : {false, true}) {
            for (int id = 0; id < RES_COUNT; ++id) {
                if (resData()[id].count > 0 && resData()[id].entries[0].path &&
                    (resData()[id].entries[0].type == RES_TYPE_ELEMENT) == trees) {
                    manager->addResourceToLoadQueue(id);
                    ++queued;
                }
            }
        }
        manager->loadImmediately(false);
        EXPECT_EQ(manager->failedCount(), 0) << width;
        EXPECT_FALSE(log.contains("failed to load")) << width;
        EXPECT_GT(queued, 300); // all but the catalogue's placeholders
        // The images of one file (a page of atlases.csv) draw from one texture; the others from their own.
        std::map<std::string, Texture2D*> pageOfFile;
        for (int id = 0; id < RES_COUNT; ++id) {
            if (resData()[id].count == 0 || !resData()[id].entries[0].path) {
                continue;
            }
            const ResEntry entry = manager->getResourceEntry(id, RESOLUTION_ANY);
            KaObject* resource = manager->getResource(id);
            ASSERT_NE(resource, nullptr) << id << " " << pathOf(id) << " at " << width;
            const std::string kind = resource->className();
            switch (entry.type) {
            case RES_TYPE_IMAGE:
                ASSERT_EQ(kind, "Texture2D") << id;
                checkImage(id, entry, static_cast<Texture2D*>(resource), width);
                if (Texture2D* page = static_cast<Texture2D*>(resource)->sharedPage()) {
                    EXPECT_EQ(pageOfFile.emplace(entry.path->getUtf8(), page).first->second, page) << id;
                }
                break;
            case RES_TYPE_ELEMENT:
                EXPECT_NE(dynamic_cast<BaseElement*>(resource), nullptr) << id << " " << kind;
                break;
            case RES_TYPE_SOUND:
            case RES_TYPE_MUSIC: {
                // The fixture's sound loader keeps the file's bytes: a CAF file.
                auto* bytes = static_cast<KaData*>(resource);
                ASSERT_GE(bytes->length, 8) << id;
                EXPECT_EQ(std::memcmp(bytes->bytes, "caff", 4), 0) << id << " " << pathOf(id);
                break;
            }
            default:
                break;
            }
        }
        EXPECT_FALSE(pageOfFile.empty()) << "the backgrounds' layers share pages";
        // Every name the code looks up finds its part in its tree.
        for (const ElementNameInfo& name : ELEMENT_NAMES) {
            auto* tree = static_cast<BaseElement*>(manager->getResource(name.tree));
            ASSERT_NE(tree, nullptr) << name.tree;
            EXPECT_NE(tree->getChildWithName(*name.constant), nullptr) << pathOf(name.tree) << ": " << name.text;
        }
        for (int id = 0; id < RES_COUNT; ++id) {
            manager->freeResource(id);
        }
    }
}
