#include "tests/game/elements/BundleArt.h"

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cstdlib>
#include <string>

namespace elementtest {

BundleArt::BundleArt(const std::vector<int>& images, const std::vector<int>& trees)
    : TestResources(nullptr, PREVIOUS), images_(images), trees_(trees) {
    const char* fixtureBundle = std::getenv("BRIX_BUNDLE");
    const std::string restore = fixtureBundle ? fixtureBundle : "";
    ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
    manager_ = kaAlloc<Pyx2ResourceMgr>()->init();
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
    release(manager_);
}

bool BundleArt::loaded() const {
    if (manager_->failedCount() != 0) {
        return false;
    }
    for (const std::vector<int>* ids : {&images_, &trees_}) {
        for (int id : *ids) {
            if (!manager_->getResource(id)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace elementtest
