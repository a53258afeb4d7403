#pragma once
// Level scripts: the tutorial behaviour of a few early levels that no level file describes, chosen by the level's
// position (pack, level) and written here as code. Each script is a LogicTrigger, an invisible element that runs
// its function every frame until it marks itself for removal. The scripts read and steer the level through a
// LevelScriptHost (the scene, the HUD and the game state in the game; a recording stand-in in the tests). The
// game controller adds them to its script layer when a level is built for play (not for a hint replay).

#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <memory>
#include <vector>

// What a script reads of the level and what it may do to it. Centres are in design pixels, (-1, -1) for none.
class LevelScriptHost {
public:
    virtual ~LevelScriptHost() = default;
    virtual Vector heroCentre() = 0;
    virtual Vector candyCentre() = 0;
    // The centres of every dynamic body of the world.
    virtual std::vector<Vector> dynamicBodyCentres() = 0;
    virtual int restartCount() = 0;
    // Some ability started in this attempt (the game state's flag).
    virtual bool abilityActivated() = 0;
    // Some ability has ended in this level build.
    virtual bool abilityEnded() = 0;
    virtual bool abilityActive() = 0;
    // The ability after the last one started (the first when none did) exists and is not used up.
    virtual bool nextAbilityFree() = 0;
    // How many abilities (and so ability buttons) the level has.
    virtual int abilityCount() = 0;

    virtual void setSceneTouchable(bool touchable) = 0;
    virtual void setHudTouchable(bool touchable) = 0;
    virtual void disableHintButton() = 0;
    // A darkness over the hero and the first ability button after the delay.
    virtual void highlightAbilities(float delay) = 0;
    // A tap finger on ability button i after the delay; nothing while the HUD shows a finger. A finger that is not
    // touchable stays until taken away.
    virtual void fingerOnAbility(int index, float delay, bool touchable) = 0;
    // The HUD's finger goes, and the scene draws its own fingers again.
    virtual void removeHudFinger() = 0;
    // A tap finger in the level at a level point (half design pixels), shown at once.
    virtual void tapFingerAt(float x, float y) = 0;
    // A touch down and up far off the level: the scene's fingers take it as the player's touch and go.
    virtual void dismissSceneFingers() = 0;
    virtual void restartEffect(float delay) = 0;
};

class GameHud;
class GameScene;

class LogicTrigger : public BaseElement {
public:
    using Script = std::function<void(LogicTrigger& self, LevelScriptHost& host, float dt)>;
    using Start = std::function<void(LevelScriptHost& host)>;

    // Autoreleased; null without a host.
    static LogicTrigger* create(std::shared_ptr<LevelScriptHost> host, Start start, Script script);
    const char* className() const override { return "LogicTrigger"; }
    // The element's own update, then the script with the same time (until finished). The first update runs the
    // start steps first: the level is shown and its HUD reset by then, so nothing the steps put up is cleared.
    void update(float dt) override;
    // The script will not run again; the parent drops the element at its next update.
    void finish() { markedForRemoval = true; }
    bool finished() const { return markedForRemoval; }

    // Set once the script did what it does only once (its first-time test).
    bool marker = false;
    float timer = 0;

private:
    std::shared_ptr<LevelScriptHost> host;
    Start start;
    Script script;
};

namespace levelscripts {

// The longest a script keeps the player's touches from the level (seconds): the finger it shows comes first.
inline constexpr float kLongestTouchLock = 1.0f;

// The timers of the two timed scripts outlive the level: a level left before its timer fired starts from the sum
// reached.
struct Timers {
    float pack1Level0 = 0;
    float pack3Level0 = 0;
};
Timers& timers();

// The host over a level of the game: its scene, its HUD and the game state. Neither element is retained: the
// scripts go with the view that holds both.
std::shared_ptr<LevelScriptHost> gameHost(GameScene* scene, GameHud* hud);

// Whether (pack, level) has a script of its own.
bool hasScript(int pack, int level);
// The level's own script, when it has one, added to the layer. Null when none. A script whose level lacks what it
// points at (the hero, the candy, an ability button) does nothing and finishes on its first frame.
LogicTrigger* addLevelScript(BaseElement* layer, const std::shared_ptr<LevelScriptHost>& host, int pack, int level);

} // namespace levelscripts
