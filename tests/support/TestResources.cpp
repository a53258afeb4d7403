/*
 * Stands in for the program's resource provider, answering textures and element trees by id. A
 * request looks first at what is already held, then at the loader or the tree files, whose result
 * is kept, and last at the previous provider if falling through was chosen. The free functions
 * supply the content: textures built from catalogue records, and trees read from XML or serialized
 * files. Instances that overlap must be destroyed in reverse order of creation, since each puts
 * back the provider it found.
 */
#include "tests/support/TestResources.h"

#include "game/resources/ResourceCatalogue.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>

namespace brixtest {

// The installed provider is read in the initialiser list, before the body replaces it with this
// one.
TestResources::TestResources(Loader loader, Unknown unknown)
    : loader_(std::move(loader)), unknown_(unknown), previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

// The previous provider comes back first, so a resource request made while the counts are released
// no longer reaches these maps.
TestResources::~TestResources() {
    ResourceProvider::install(previous_);
    for (auto& [id, t] : textures_) {
        release(t);
    }
    for (auto& [id, e] : trees_) {
        release(e);
    }
}

// A null from the loader is not stored, so the loader is asked again next time. What the previous
// provider answers is passed on without being stored either, so the destructor does not release
// it.
Texture2D* TestResources::getTextureResource(int resourceId) {
    auto it = textures_.find(resourceId);
    if (it != textures_.end()) {
        return it->second;
    }
    Texture2D* t = loader_ ? loader_(resourceId) : nullptr;
    if (t) {
        textures_[resourceId] = t;
        return t;
    }
    return unknown_ == PREVIOUS && previous_ ? previous_->getTextureResource(resourceId) : nullptr;
}

// A tree file that fails to read answers null for this request even under PREVIOUS; with its entry
// erased, the next request for that id goes on to the fallback.
BaseElement* TestResources::getElementResource(int resourceId) {
    if (auto it = trees_.find(resourceId); it != trees_.end()) {
        return it->second;
    }
    if (auto file = treeFiles_.find(resourceId); file != treeFiles_.end()) {
        BaseElement* tree = readElementTree(file->second);
        // Read once: a description that failed is not read again.
        treeFiles_.erase(file);
        if (tree) {
            addElementTree(resourceId, tree);
        }
        return tree;
    }
    return unknown_ == PREVIOUS && previous_ ? previous_->getElementResource(resourceId) : nullptr;
}

void TestResources::addTexture(int resourceId, Texture2D* owned) {
    Texture2D*& slot = textures_[resourceId];
    // When the same texture is handed in again it is not released, as that could free the very
    // object being stored.
    if (slot && slot != owned) {
        release(slot);
    }
    slot = owned;
}

void TestResources::addElementTree(int resourceId, BaseElement* root) {
    // Retaining before releasing keeps the tree alive when the same root is added again under its
    // id.
    retain(root);
    if (BaseElement* old = trees_[resourceId]) {
        release(old);
    }
    trees_[resourceId] = root;
}

void TestResources::addTreeSource(const std::string& folder, const std::map<int, std::string>& names) {
    for (const auto& [id, name] : names) {
        // Only the path is noted here. With folder "a" and the pair 5, "menu", id 5 reads
        // "a/menu.xml" on its first request, unless a tree is already held under 5, which wins.
        treeFiles_[id] = folder + "/" + name + ".xml";
    }
}

Texture2D* newCatalogueImage(const std::string& path, const ImageInfo& info, int resourceId) {
    if (!checkImageInfo(info, resourceId)) {
        return nullptr;
    }
    // The filter defaults are static and shared by all textures, so they are changed just around
    // the load and set to GL_LINEAR afterwards. Only the lowest bit counts: flags 1 and 3 give
    // linear, 0 and 2 nearest.
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = (info.filterFlags & 1) ? GL_LINEAR : GL_NEAREST;
    Texture2D* t = kaAlloc<Texture2D>();
    t->initWithPath(KaString::createWithUtf8(path.c_str()), false, static_cast<Texture2DPixelFormat>(info.pixelFormat));
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = GL_LINEAR;
    t->scaleX = t->scaleY = 1;
    t->calculateForQuickDrawing();
    t->uncutWidth = t->uncutHeight = NAN;
    t->setQuadsCapacity(info.quadCount);
    for (int i = 0; i < info.quadCount; ++i) {
        // Four floats per quad: quad 2 starts at index 8. The offsets below take two each.
        const float* r = info.quadRects + i * 4;
        Rectangle rect{r[0], r[1], r[2], r[3]};
        t->setQuadAt(&rect, info.quadRotated && info.quadRotated[i], i, 1.0f);
    }
    if (info.quadOffsets) {
        for (int i = 0; i < info.quadCount; ++i) {
            t->quadOffsets[i] = Vector(info.quadOffsets[i * 2], info.quadOffsets[i * 2 + 1]);
        }
        // The sizes are cut to whole numbers before the test: 320.5 becomes 320, while 0.6 counts
        // as 0 and leaves both uncut sizes NAN.
        if (static_cast<int>(info.fullWidth) && static_cast<int>(info.fullHeight)) {
            t->uncutWidth = static_cast<float>(static_cast<int>(info.fullWidth));
            t->uncutHeight = static_cast<float>(static_cast<int>(info.fullHeight));
        }
    }
    t->valueTag = resourceId;
    t->linkToLiveList();
    return t;
}

// The returned loader owns its copy of the folder name, so it can outlive the caller's string. The
// first entry that is 640 x 960 or fits any resolution decides: if it has no image info or path
// the answer is null, and later entries are not tried.
TestResources::Loader catalogueImages(std::string bundle) {
    return [bundle = std::move(bundle)](int resourceId) -> Texture2D* {
        if (resourceId < 0 || resourceId >= RES_COUNT) {
            return nullptr;
        }
        const ResRecord& row = resData()[resourceId];
        for (int v = 0; v < row.count; ++v) {
            const ResEntry& entry = row.entries[v];
            if (entry.resolution != RESOLUTION_640x960 && entry.resolution != RESOLUTION_ANY) {
                continue;
            }
            const ImageInfo* info = imageInfoOf(entry);
            if (!info || !entry.path) {
                return nullptr;
            }
            return newCatalogueImage(bundle + "/" + entry.path->getUtf8(), *info, resourceId);
        }
        return nullptr;
    };
}

BaseElement* readElementTree(const std::string& path) {
    KaData* bytes = KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str()));
    if (!bytes) {
        ADD_FAILURE() << "no element tree file " << path;
        return nullptr;
    }
    BaseElement* tree = nullptr;
    // The length test keeps the subtraction from wrapping on short paths. "a.xml" is compared from
    // index 1 and read as XML; other endings go to the serialized reader.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        tree = document->parseData(bytes) ? ElementFactory::create()->generateElement(document->root) : nullptr;
        release(document);
    } else {
        tree = ElementFactory::create()->generateElement(bytes);
    }
    EXPECT_NE(nullptr, tree) << path;
    return tree;
}

} // namespace brixtest
