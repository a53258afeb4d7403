/*
 * Turns effect names into parsed descriptions and running particle systems. A name selects a path,
 * loadFx reads that file through loadFxFromDisk and keeps the result in the cache, and
 * createCenteredFx starts a system from it. A missing file ends the process, while an oversized or
 * malformed one becomes an empty description that is cached like any other.
 */
#include "kaframework/visual/FxFactory.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/KaParticleSystem.h"

#include <cstdlib>

using KaF::ParticleSystem::KaParticleSystem;
using KaF::ParticleSystem::SystemParams;

namespace {

// Index = Fxname.
const char* const kFxNames[FxFactory::kFxCount] = {
    "blob",
    "star_part__idle",
    "star__collecting",
    "ability_btn",
    "ability_bloc",
    "ability_btn_idle",
    "ability_btn_idle_2",
    "transformation",
    "transformation_candy",
    "cheese_smell",
    "trigger_idle",
    "trigger_constant",
    "trigger_pulsar",
    "chest_part",
    "star_collection_result",
    "star_1_2",
    "star_3",
    "shop_energy",
    "shop_hint",
    "shop_stardust",
    "thank_1",
    "thank_2",
    "tutorial_hint",
    "restartb_fx_tutorial",
    "dust_collection",
    "dust_collection_hint",
    "loading_idle",
    "loading_end",
    "iceb_sl",
    "iceb_crach",
    "water_part",
    "blok",
};

bool isFxName(FxFactory::Fxname name) {
    return name >= 0 && name < FxFactory::kFxCount;
}

} // namespace

FxFactory* FxFactory::shared() {
    static FxFactory factory;
    return &factory;
}

FxFactory::FxFactory() {
    for (int i = 0; i < kFxCount; ++i) {
        // The table order must match the enumeration: value 3 gives "fx/ability_btn.kaps".
        paths[static_cast<Fxname>(i)] = std::string("fx/") + kFxNames[i] + ".kaps";
    }
}

const SystemParams& FxFactory::loadFx(Fxname name) {
    if (!isFxName(name)) {
        // Static, because the caller receives a reference that must outlive this call.
        static const SystemParams none;
        KaLog::error("FxFactory::loadFx: no effect %d", static_cast<int>(name));
        return none;
    }
    if (!alwaysReload) {
        auto found = cache.find(name);
        if (found != cache.end()) {
            return found->second;
        }
    }
    // Map entries keep their address, so references to other names survive this insertion. Reading
    // the same name again overwrites its entry in place, under any reference still held to it.
    SystemParams& entry = cache[name];
    entry = loadFxFromDisk(paths[name]);
    return entry;
}

bool FxFactory::available(Fxname name) const {
    if (!isFxName(name)) {
        return false;
    }
    // Says nothing about the content: a file that failed to parse is cached as an empty
    // description and still counts as available.
    if (cache.count(name) != 0) {
        return true;
    }
    auto path = paths.find(name);
    return path != paths.end() && KaNative::FileManager::fileExists(KaNative::Paths::bundlePath(path->second));
}

bool FxFactory::preload(Fxname name) {
    if (!available(name)) {
        return false;
    }
    loadFx(name);
    return true;
}

KaParticleSystem* FxFactory::createCenteredFx(Fxname name, BaseElement* anchor, BaseElement* particleParent,
                                              bool restart) {
    const SystemParams& description = loadFx(name);
    KaParticleSystem* system = KaParticleSystem::create();
    system->setAnchors(HCENTER | VCENTER);
    system->simulate(description, anchor, particleParent, restart);
    return system;
}

void FxFactory::reloadAll() {
    if (alwaysReload) {
        return;
    }
    // Covers names that were never played too, so one missing file among the 32 paths ends the
    // process here.
    for (const auto& [name, path] : paths) {
        cache[name] = loadFxFromDisk(path);
    }
}

SystemParams loadFxFromDisk(const std::string& path) {
    const std::string full = KaNative::Paths::bundlePath(path);
    std::string text;
    const KaNative::FileManager::ReadResult read = KaNative::FileManager::readFile(full, text, MAX_FX_FILE_BYTES);
    // Tested before the general failure below, so that a file over 1048576 bytes costs one effect
    // and not the whole process.
    if (read.status == KaNative::FileManager::ReadStatus::TooLarge) {
        KaLog::error("FxFactory: effect file \"%s\" is %s; it shows nothing", path.c_str(),
                     read.reason(MAX_FX_FILE_BYTES).c_str());
        return SystemParams{};
    }
    if (!read) {
        // The game cannot go on without its effects.
        KaLog::error("FxFactory: effect file \"%s\" (%s) is missing or unreadable; ending the process", path.c_str(),
                     full.c_str());
        std::exit(1);
    }
    std::optional<SystemParams> params = KaF::ParticleSystem::parseSystemParamsJson(text, path);
    if (!params) {
        KaLog::error("FxFactory: effect file \"%s\" is not a valid effect description; it shows nothing", path.c_str());
        return SystemParams{};
    }
    return std::move(*params);
}

// Assigns into the existing object, so pointers from shared() stay valid. References from loadFx
// do not, since the old cache entries are destroyed, and alwaysReload returns to false.
PROCESS_HOOK_RESET(ProcessHook::EffectCache, [] { *FxFactory::shared() = FxFactory(); })
