#include "common/classes/Local/General/State/StateHelper.h"

#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <array>

namespace {

constexpr int CACHE_PACKS = 10;
constexpr int CACHE_LEVELS = 50;

struct CachedStatus {
    bool stale = true;
    int value = 0;
};

std::array<CachedStatus, CACHE_PACKS * CACHE_LEVELS> cache;

CachedStatus* cached(int pack, int level) {
    if (pack < 0 || pack >= CACHE_PACKS || level < 0 || level >= CACHE_LEVELS) {
        return nullptr;
    }
    return &cache[static_cast<size_t>(pack * CACHE_LEVELS + level)];
}

KaString* companionKey(const KaString* key) {
    return KaString::format("%1_HASH", key);
}

} // namespace

KaString* calculateHash(const KaString* key, int value) {
    KaString* device = Device::getUDID();
    std::string text = std::to_string(value) + "!" + IntegritySettings::levelStatusPhrase() + "!" + key->getUtf8() +
                       "!" + std::to_string(value) + "!" + (device ? device->getUtf8() : std::string()) + "!" +
                       IntegritySettings::levelStatusSuffix();
    std::string digest = md5::hexDigest(text.data(), text.size());
    return KaString::createWithAscii(digest.c_str());
}

KaString* StateHelper::levelStatusKey(int pack, int level) {
    return prefsIntIntKey(Pyx2Preferences::PREFS_LEVEL_STATUS_, pack, level);
}

KaString* StateHelper::packStatusKey(int pack) {
    return KaString::format("%1_%2", Pyx2Preferences::PREFS_PACK_STATUS_, pack);
}

int StateHelper::getLevelStatus(int pack, int level, bool) {
    CachedStatus* entry = cached(pack, level);
    if (entry && !entry->stale) {
        return entry->value;
    }
    Preferences* p = Preferences::instance;
    if (!p) {
        return 0;
    }
    KaString* key = levelStatusKey(pack, level);
    int value = p->getIntForKey(key);
    if (value != 0) {
        KaString* companion = p->getStringForKey(companionKey(key));
        if (!companion || !companion->isEqualToString(calculateHash(key, value))) {
            // Not this device's record: the level counts as never played.
            p->setIntForKey(0, key, false);
            return 0;
        }
    }
    if (entry) {
        entry->stale = false;
        entry->value = value;
    }
    return value;
}

void StateHelper::setLevelStatus(int pack, int level, int status, bool) {
    if (CachedStatus* entry = cached(pack, level)) {
        entry->stale = true;
    }
    Preferences* p = Preferences::instance;
    if (!p) {
        return;
    }
    KaString* key = levelStatusKey(pack, level);
    p->setIntForKey(status, key, false);
    p->setStringForKey(calculateHash(key, status), companionKey(key), false);
}

int StateHelper::getPackStatus(int pack) {
    if (pack == 0) {
        return 2;
    }
    Preferences* p = Preferences::instance;
    return p ? p->getIntForKey(packStatusKey(pack)) : 0;
}

void StateHelper::setPackStatus(int pack, int status) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(status, packStatusKey(pack), false);
    }
}

void StateHelper::resetCache() {
    for (CachedStatus& entry : cache) {
        entry = CachedStatus();
    }
}

int StateHelper::getTotalCollectedStars() {
    int total = 0;
    const std::vector<PackMetainfo>& packs = GameMetainfo::defaultInfo().packs;
    for (size_t pack = 0; pack < packs.size(); ++pack) {
        for (size_t level = 0; level < packs[pack].levels.size(); ++level) {
            total += (getLevelStatus(static_cast<int>(pack), static_cast<int>(level)) & STARS_MASK) >> STARS_SHIFT;
        }
    }
    return total;
}

PROCESS_HOOK_RESET(ProcessHook::StatusCache, [] { StateHelper::resetCache(); })
