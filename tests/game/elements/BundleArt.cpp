#include "tests/game/elements/BundleArt.h"

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cstdlib>
#include <string>

namespace playtest {

BundleArt::BundleArt(std::initializer_list<int> images, std::initializer_list<int> trees)
    : TestResources(nullptr, PREVIOUS) {
    const char* fixtureBundle = std::getenv("BRIX_BUNDLE");
    const std::string restore = fixtureBundle ? fixtureBundle : "";
    ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
    manager_ = kaAlloc<Pyx2ResourceMgr>()->init();
    manager_->initLoading();
    for (int id : images) {
        manager_->addResourceToLoadQueue(id);
        ids_.push_back(id);
    }
    for (int id : trees) {
        manager_->addResourceToLoadQueue(id);
        ids_.push_back(id);
    }
    manager_->loadImmediately(false);
    ::setenv("BRIX_BUNDLE", restore.c_str(), 1);
    // The manager installed itself to load; the catalogue takes its place again.
    install(this);
    for (int id : images) {
        if (auto* texture = static_cast<Texture2D*>(manager_->getResource(id))) {
            // The catalogue takes a count of its own: the manager goes first.
            retain(texture);
            addTexture(id, texture);
        }
    }
    for (int id : trees) {
        if (auto* tree = static_cast<BaseElement*>(manager_->getResource(id))) {
            addElementTree(id, tree);
        }
    }
}

BundleArt::~BundleArt() {
    ResourceMgr::waitForLoadingThreads();
    release(manager_);
}

bool BundleArt::loaded() const {
    if (manager_->failedCount() != 0) {
        return false;
    }
    for (int id : ids_) {
        if (!manager_->getResource(id)) {
            return false;
        }
    }
    return true;
}

} // namespace playtest
