#include "kaframework/visual/ResourceProvider.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

namespace {
ResourceProvider* provider = nullptr;
} // namespace

void ResourceProvider::install(ResourceProvider* p) {
    provider = p;
}

ResourceProvider* ResourceProvider::installed() {
    return provider;
}

Texture2D* textureOfResource(int resourceId) {
    Texture2D* t = provider ? provider->getTextureResource(resourceId) : nullptr;
    if (!t) {
        KaLog::error("no image resource %d is loaded%s", resourceId, provider ? "" : " (no resource provider)");
    }
    return t;
}

BaseElement* elementTreeOfResource(int resourceId) {
    BaseElement* e = provider ? provider->getElementResource(resourceId) : nullptr;
    if (!e) {
        KaLog::error("no element-tree resource %d is loaded%s", resourceId, provider ? "" : " (no resource provider)");
    }
    return e;
}

PROCESS_HOOK_RESET(ProcessHook::ResourceProvider, [] { ResourceProvider::install(nullptr); })
