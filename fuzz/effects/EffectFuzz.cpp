// Untrusted text through the particle-effect reader: a description that is accepted is then played for a few
// frames. Text that is not a description must give no value, never a crash, a hang or an unbounded allocation.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/ParticleEffectParams.h"
#include "tests/support/MemoryAtlas.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

using namespace KaF::ParticleSystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    // Every image id is really built into an image.
    static brixtest::OneAtlasProvider atlas;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<SystemParams> params = parseSystemParamsJson(text, "fuzz.kaps");
    if (params) {
        BaseElement* anchor = BaseElement::create();
        KaParticleSystem* system = KaParticleSystem::create();
        system->simulate(*params, anchor, nullptr, true);
        for (int i = 0; i < 3; ++i) {
            system->update(0.1f);
        }
        system->simulate(*params, nullptr, anchor, false);
        system->update(0.1f);
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
