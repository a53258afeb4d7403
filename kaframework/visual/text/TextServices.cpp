/*
 * Gives the text classes one replaceable source of services: callers go through current(), which
 * answers with the installed object or else with a base one that logs an error for each font or
 * string asked of it.
 */
#include "kaframework/visual/text/TextServices.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/text/FontTexture.h"

namespace KaF {
namespace {

TextServices* gInstalled = nullptr;

} // namespace

std::shared_ptr<FontTextureManager> TextServices::fontTextureManager() {
    if (!manager) {
        manager = std::make_shared<FontTextureManager>(SkylineAtlasPackerFactory::shared(), 512);
    }
    return manager;
}

void TextServices::addContextLossCallback(const void* owner, std::function<void()> callback) {
    contextLossCallbacks[owner] = std::move(callback);
}

void TextServices::removeContextLossCallback(const void* owner) {
    contextLossCallbacks.erase(owner);
}

Font* TextServices::getFont(int resourceId) {
    KaLog::error("Font resource %d asked for, but no resource manager is installed", resourceId);
    return nullptr;
}

KaString* TextServices::getString(int stringId) {
    KaLog::error("String 0x%x asked for, but no resource manager is installed", static_cast<unsigned>(stringId));
    return nullptr;
}

void TextServices::runContextLossCallbacks() {
    // A callback may add or remove entries, its own included; in the live table that could
    // invalidate the iterator of this loop.
    auto callbacks = contextLossCallbacks;
    for (auto& entry : callbacks) {
        entry.second();
    }
}

TextServices& TextServices::current() {
    static TextServices base;
    return gInstalled ? *gInstalled : base;
}

void TextServices::install(TextServices* services) {
    gInstalled = services;
}

} // namespace KaF

// The base object is a function static and outlives this reset, with the callbacks and atlas it
// holds.
PROCESS_HOOK_RESET(ProcessHook::TextServices, [] { KaF::TextServices::install(nullptr); })
