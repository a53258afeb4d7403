#include "tests/game/elements/BundleArt.h"

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextServices.h"

#include <cstdlib>
#include <string>

namespace elementtest {

// Fonts and strings from the manager, as the application answers them.
class BundleArt::Text : public KaF::TextServices {
public:
    explicit Text(Pyx2ResourceMgr* manager) : manager_(manager) { KaF::TextServices::install(this); }
    ~Text() override { KaF::TextServices::install(nullptr); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    KaF::Font* getFont(int resourceId) override { return manager_->getFont(resourceId); }
    KaString* getString(int stringId) override { return manager_->getString(stringId); }

private:
    Pyx2ResourceMgr* manager_;
};

BundleArt::BundleArt(const std::vector<int>& images, const std::vector<int>& trees, const std::vector<int>& text)
    : TestResources(nullptr, PREVIOUS), images_(images), trees_(trees), textIds_(text) {
    const char* fixtureBundle = std::getenv("BRIX_BUNDLE");
    const std::string restore = fixtureBundle ? fixtureBundle : "";
    ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
    manager_ = kaAlloc<Pyx2ResourceMgr>()->init();
    if (!textIds_.empty()) {
        // Installed first, so that the fonts lay their glyphs out on its texture manager; loaded before the trees,
        // whose text parts take their fonts when they are made.
        text_ = std::make_unique<Text>(manager_);
        manager_->initLoading();
        for (int id : textIds_) {
            manager_->addResourceToLoadQueue(id);
        }
        manager_->loadImmediately(false);
    }
    manager_->initLoading();
    for (int id : images_) {
        manager_->addResourceToLoadQueue(id);
    }
    for (int id : trees_) {
        manager_->addResourceToLoadQueue(id);
    }
    manager_->loadImmediately(false);
    ::setenv("BRIX_BUNDLE", restore.c_str(), 1);
    // The manager installed itself to load; the catalogue takes its place again.
    install(this);
    for (int id : images_) {
        if (auto* texture = static_cast<Texture2D*>(manager_->getResource(id))) {
            // The catalogue takes a count of its own: the manager goes first.
            retain(texture);
            addTexture(id, texture);
        }
    }
    for (int id : trees_) {
        if (auto* tree = static_cast<BaseElement*>(manager_->getResource(id))) {
            addElementTree(id, tree);
        }
    }
}

BundleArt::~BundleArt() {
    ResourceMgr::waitForLoadingThreads();
    // Its fonts and texts go while the services they were made under still answer.
    release(manager_);
    text_.reset();
}

bool BundleArt::loaded() const {
    if (manager_->failedCount() != 0) {
        return false;
    }
    for (const std::vector<int>* ids : {&images_, &trees_, &textIds_}) {
        for (int id : *ids) {
            if (!manager_->getResource(id)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace elementtest
