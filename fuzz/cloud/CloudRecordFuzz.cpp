// Untrusted cloud files through the cloud record reader, then through every data slot: the record is read as
// the store reads it, checked entry by entry, merged with a local record, and the merge applied locally
// (all but the watched videos, whose every new id would grow the store without bound over a run).

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/BrixCloudRecord.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

BrixFrameworkCloudAccessor* accessor = nullptr;
std::vector<std::unique_ptr<BrixCloudDataSlot>> applied;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    kaAlloc<BrixPreferences>()->init();
    BrixAnalyticsSlot::setToday(12, 6, 2024);
    accessor = new BrixFrameworkCloudAccessor(nullptr);
    accessor->addSlot(std::make_unique<BrixProgressSlot>());
    accessor->addSlot(std::make_unique<BrixPackStatusSlot>());
    accessor->addSlot(std::make_unique<BrixTutorialsSlot>());
    accessor->addSlot(std::make_unique<BrixAchievementsSlot>());
    accessor->addSlot(std::make_unique<BrixVideoplayerSlot>());
    accessor->addSlot(std::make_unique<BrixSponsorshipSlot>());
    accessor->addSlot(std::make_unique<BrixBossDataSlot>());
    accessor->addSlot(std::make_unique<BrixAnalyticsSlot>());
    applied.push_back(std::make_unique<BrixProgressSlot>());
    applied.push_back(std::make_unique<BrixPackStatusSlot>());
    applied.push_back(std::make_unique<BrixTutorialsSlot>());
    applied.push_back(std::make_unique<BrixAchievementsSlot>());
    applied.push_back(std::make_unique<BrixSponsorshipSlot>());
    applied.push_back(std::make_unique<BrixBossDataSlot>());
    applied.push_back(std::make_unique<BrixAnalyticsSlot>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read as the cloud store reads its file.
    Json::Value file;
    const char* text = reinterpret_cast<const char*>(data);
    if (!KaNative::JsonFile::parse(text, text + size, file)) {
        return 0;
    }
    const Json::Value& record = file.isObject() ? file[BrixCloudRecord::RECORD_KEY] : file;
    KaDictionary* cloud = BrixCloudRecord::read(record.isNull() ? file : record);
    KaDictionary* merged = accessor->doMerge(accessor->localRecord(), cloud);
    for (const std::unique_ptr<BrixCloudDataSlot>& slot : applied) {
        slot->applyToLocal(merged);
    }
    StateHelper::resetCache();
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
