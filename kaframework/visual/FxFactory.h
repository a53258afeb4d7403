#pragma once
// FxFactory: the process-wide registry of the game's named particle effects. Each name has its description file
// in the bundle folder fx; descriptions are read once, cached, and copied into every effect made from them.
// Main thread only.

#include "kaframework/visual/ParticleEffectParams.h"

#include <cstdint>
#include <map>
#include <string>

class BaseElement;

namespace KaF::ParticleSystem {
class KaParticleSystem;
}

class FxFactory {
public:
    enum Fxname : int32_t {
        blob = 0,
        star_part__idle = 1,
        star__collecting = 2,
        ability_btn = 3,
        ability_bloc = 4,
        ability_btn_idle = 5,
        ability_btn_idle_2 = 6,
        transformation = 7,
        transformation_candy = 8,
        cheese_smell = 9,
        trigger_idle = 10,
        trigger_constant = 11,
        trigger_pulsar = 12,
        chest_part = 13,
        star_collection_result = 14,
        star_1_2 = 15,
        star_3 = 16,
        shop_energy = 17,
        shop_hint = 18,
        shop_stardust = 19,
        thank_1 = 20,
        thank_2 = 21,
        tutorial_hint = 22,
        restartb_fx_tutorial = 23,
        dust_collection = 24,
        dust_collection_hint = 25,
        loading_idle = 26,
        loading_end = 27,
        iceb_sl = 28,
        iceb_crach = 29,
        water_part = 30,
        blok = 31,
    };
    static constexpr int kFxCount = 32;

    // The one factory of the process, built on first use.
    static FxFactory* shared();

    // Empty cache, the paths of every name. Tests make their own; the game uses shared().
    FxFactory();

    // The cached description (read on first use, or on every call with alwaysReload). Valid until the name is
    // read again. A value outside the enumeration answers an empty description, with a log line.
    const KaF::ParticleSystem::SystemParams& loadFx(Fxname name);
    // Whether the description is cached or its file is in the bundle: callers that can go without an effect ask
    // first, since loading a missing one ends the process.
    bool available(Fxname name) const;
    // Reads the description now, ahead of the frame that first plays it, when its file is in the bundle (or it is
    // cached already); false when there is no such effect to play.
    bool preload(Fxname name);
    // An autoreleased effect, anchored centre to centre, already simulating, not yet added to any element.
    KaF::ParticleSystem::KaParticleSystem* createCenteredFx(Fxname name, BaseElement* anchor,
                                                            BaseElement* particleParent, bool restart);
    // Reads every description again, in name order (what a level does when it is built); nothing with
    // alwaysReload, which reads at every use anyway.
    void reloadAll();

    std::map<Fxname, KaF::ParticleSystem::SystemParams> cache;
    std::map<Fxname, std::string> paths;
    bool alwaysReload = false;
};

// The description in the file at path (relative to the bundle). A file that cannot be read ends the process with
// status 1, after a log line naming it; a file that is not a valid description gives an empty one (logged).
KaF::ParticleSystem::SystemParams loadFxFromDisk(const std::string& path);
// The largest effect file read: the shipped ones are a few KiB. A larger one is not read and shows nothing.
constexpr size_t MAX_FX_FILE_BYTES = 1024 * 1024;
