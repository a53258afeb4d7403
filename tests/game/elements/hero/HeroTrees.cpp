/*
 * Supplies hero tests with a level, two sources of element trees and a way to recognise sounds by
 * name. One tree source registers descriptions read from disk by resource id, the other builds
 * synthetic trees whose clips differ only in their number. The sound helpers read the catalogue's
 * records, so a test can check which kind of sound was played without fixing its id.
 */
#include "tests/game/elements/hero/HeroTrees.h"

#include "game/elements/hero/GobboStateView.h"
#include "game/elements/hero/GobboView.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/FlashAnimation.h"

#include <cctype>
#include <string>

namespace herotest {

namespace {

// Grab, candy and hero share x = 160, and the rope's length of 100 equals the gap from y = 60 to y
// = 160, so the candy starts with the rope just taut.
const std::string kLevel = R"(<level>
  <layer name="settings">
    <gameDesign id="level_design" location="sky"/>
    <gobbo_abilities crawl="0" ghost="0" dive="0" scale="0" cloud="0" pump="0"/>
    <map width="320" height="480"/>
  </layer>
  <layer name="Objects">
    <grab x="160" y="60" length="100"/>
    <candy id="candy" x="160" y="160"/>
    <gobbo id="gobbo" x="160" y="405"/>
  </layer>
</level>)";

} // namespace

XMLDocument* loadDroppingCandyLevel(GameScene* scene) {
    XMLDocument* level = kaAlloc<XMLDocument>();
    // The parse has to succeed before the root is read, and the short-circuit keeps that order. If
    // either step fails, the document is released here, so the caller has nothing to free.
    if (!level->parseData(KaData::dataWithBytes(kLevel.data(), static_cast<int>(kLevel.size()))) ||
        !scene->loadMap(level->root)) {
        release(level);
        return nullptr;
    }
    return level;
}

HeroTrees::HeroTrees() : TestResources(nullptr, PREVIOUS) {
    addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{gobbo::stateview::Plain::kResource, "gobbo"},
                                                                   {gobbo::View::kOverlayResource, "gobbo_glow"},
                                                                   {50, "gobbo_bird"},
                                                                   {52, "gobbo_fish"},
                                                                   {53, "gobbo_ghost"},
                                                                   {55, "gobbo_mouse"},
                                                                   {58, "gobbo_small"}});
}

std::string soundName(int id) {
    // The range check must come first, because the id indexes the table directly.
    if (id < 0 || id >= RES_COUNT || resData()[id].count < 1) {
        return {};
    }
    const ResEntry& entry = resData()[id].entries[0];
    if (entry.type != RES_TYPE_SOUND || !entry.path) {
        return {};
    }
    std::string name = entry.path->getUtf8();
    // Cuts the extension: "a.b.wav" gives "a.b". Without a dot, rfind returns npos and the whole
    // name is kept.
    return name.substr(0, name.rfind('.'));
}

bool soundOfKind(int id, const std::string& kind) {
    const std::string name = soundName(id);
    if (name == kind) {
        return true;
    }
    // The size test guarantees a character after the prefix. For "Gob_fly" that is index 7: '0' in
    // "Gob_fly01" passes, '_' in "Gob_fly_away01" does not. The cast matters because isdigit is
    // undefined for negative char values.
    return name.size() > kind.size() && name.compare(0, kind.size(), kind) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[kind.size()]));
}

FlashAnimation* newClipTree(int clips) {
    FlashAnimation* tree = FlashAnimation::create();
    BaseElement* part = BaseElement::create();
    tree->addChild(part);
    // Root and part get timelines under the same ids, 0 to clips - 1. The cast gives the list a
    // single element type.
    for (BaseElement* e : {static_cast<BaseElement*>(tree), part}) {
        for (int i = 0; i < clips; ++i) {
            Timeline* t = Timeline::createWithMaxKeyFrames(2);
            // Both keys hold the same colour, so the clip takes time without changing the picture.
            t->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, 0, 0));
            t->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, 0, ClipTrees::kClipLength));
            e->addTimelinewithID(t, i);
        }
    }
    return tree;
}

ClipTrees::ClipTrees() : TestResources(nullptr, PREVIOUS) {
    // Resource and the number of clips its form's view plays.
    const std::pair<int, int> trees[] = {{50, 8}, {52, 10}, {53, 9}, {55, 27}, {56, 38}, {58, 16}, {54, 2}};
    // A count of 8 gives clip ids 0 to 7, so a view that starts using a higher id needs its count
    // raised here.
    for (const auto& [resource, clips] : trees) {
        addElementTree(resource, newClipTree(clips));
    }
}

} // namespace herotest
