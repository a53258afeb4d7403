#pragma once
// GameScene: the world of one level. It owns the Box2D world and every game object of the level, advances the
// simulation in fixed steps (0.0167 s, 15 velocity and 30 position iterations, gravity (0, 10) unless the level
// says otherwise, design pixels to metres at the world's scale, y down), destroys the objects scheduled for
// removal right after each step, draws the level in a fixed layer order and is the hub that game objects call.
// The level loader (loadMap) fills it from a level file and the master design document.
// Made by the game controller (init runs initScene); torn down by deinitScene from dealloc or the next loadMap.
// Its state comes in groups it owns by value: the level's objects by kind (SceneObjects), the player's touches
// (SceneInput) and the clocks of stepped time (SceneTimers); the rest are its own fields, by what they are for.

#include "game/world/level/LevelCost.h"
#include "game/world/level/LevelTemplate.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/HittestArea.h"
#include "game/world/scene/SceneInput.h"
#include "game/world/scene/SceneObjects.h"
#include "game/world/scene/SceneRoles.h"
#include "game/world/scene/SceneTimers.h"
#include "kaframework/visual/BaseElement.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnimationsPool;
class CheesyPath;
class DebugDraw;
class FramebufferTexture2D;
class GameCamera;
class KaDictionary;
class LevelBuild;
class LwRecorder;
struct ScenePlayback;
namespace RecordLw {
class Event;
}
class LevelRowTable;
class UniversalSoundGenerator;
class WaterDrawer;
class XMLNode;
class b2World;

// The owner of the scene (the game controller).
class GameSceneDelegate {
public:
    virtual ~GameSceneDelegate() = default;
    virtual void onFirstTouch() {}
    virtual void onGamePreWon() {}
    virtual void onHintReplayInterrupted() {}
    // The level names a character introduction: {"name", "delay"}.
    virtual void requestPresentCharacterIntro(KaDictionary* intro) {}
};

// What the scene tells the level's game state; the game-state broadcaster installs itself (not owned).
class GameStateListener {
public:
    virtual ~GameStateListener() = default;
    virtual void onWin() = 0;
    virtual void onLose() = 0;
    virtual void onStarCollected() = 0;
    // The player's swipe, or the hint replay, cut this many ropes.
    virtual void onRopesCut(int count) {}
    // 1 fruit, 2 three-star: tutorial fingers are dropped in those challenges.
    virtual int challengeType() { return 0; }

    static void install(GameStateListener* listener);
    static GameStateListener* installed();
};

class GameScene : public BaseElement, public DestructionDelegate {
public:
    enum HittestAreaType : int32_t { NoGrowUp = 1 };

    static constexpr float kStep = 0.0167f;
    // What one level may build, rope points included: many times any real level, far below what stalls a step.
    static constexpr int kMaxLevelBodies = 2000;
    static constexpr int kMaxLevelJoints = 2000;
    // Fixtures (Box2D's broad-phase proxies: a flow's quads, a polygon's triangles), and the elements of the level
    // file that have a builder, with a body or without (pins, pumps, settings).
    static constexpr int kMaxLevelFixtures = 6000;
    static constexpr int kMaxLevelElements = 2000;
    // What one level's steps may cost: its dynamic bodies, and the pairs of shapes (one of them dynamic) that
    // overlap as it starts, each a contact from the first step on (a thousand boxes placed at one point made half a
    // million and never finished that step). Many times any shipped level.
    static constexpr int kMaxLevelDynamicBodies = 1200;
    static constexpr int kMaxStartingOverlaps = 2000;
    // The pairs of shapes of any kind whose boxes overlap as the level starts: the first step's broad phase meets
    // each of them, static ones and a body's own triangles too, in 0.1 to 0.3 microseconds each (20 smoothed surface
    // objects made 450,000 and a 0.7 s first frame; two of the longest flows at one place make 265,656). Shipped
    // levels have at most a few thousand.
    static constexpr int kMaxStartingBoxPairs = 300'000;
    // What the level's file would cost to build and draw (LevelCost), counted with the installed rows before anything
    // is built; a level past LevelCost::kBudget is not loaded.
    static LevelCost levelCostOf(XMLNode* root);
    // What the level loaded last cost, what was built included (set by loadMap, also for a level it refused).
    LevelCost levelCost;
    // The level built so far holds more bodies, joints or fixtures than one level may: the builder stops.
    bool overBuildLimit() const;
    // The pairs of fixtures of two bodies, one of them dynamic, whose boxes overlap; counting stops past limit.
    int startingOverlaps(int limit) const;
    // The pairs of fixtures of any bodies whose boxes overlap; counting stops past limit.
    int startingBoxPairs(int limit) const;
    static constexpr int kVelocityIterations = 15;
    static constexpr int kPositionIterations = 30;

    // Set by initScene, cleared at the end of every update: while set, elements skip their sounds.
    static bool sceneSettingUp;

    GameScene();
    ~GameScene() override;
    static GameScene* create();
    // The hash of the level's object layer (32 lowercase hexadecimal digits), autoreleased.
    static KaString* countLevelHash(XMLNode* root);

    GameScene* init() override;
    void dealloc() override;
    const char* className() const override { return "GameScene"; }
    // One fixed step per display frame, two when the frame took longer than 1.6 steps.
    void update(float frameDelta) override;
    void draw() override;

    // A fresh world, camera, cheesy path and empty object lists.
    virtual void initScene();
    // Releases every object of the level and deletes the world.
    virtual void deinitScene();
    // Builds the level of a parsed level document. False, with a log line, when the document lacks the settings
    // layer's design block, names a design the master design document does not have, or holds or would cost more
    // than a level may (the kMax... bounds above, a row's mostPerLevel); the scene is then left as it was when the
    // refusal comes before the build, empty when it comes after.
    virtual bool loadMap(XMLNode* root);
    virtual void box2dStep();
    // The scene keeps no joints: always false.
    bool handleJointDestruction(b2Joint* joint) override;

    // One fixed step: the world, the removal of scheduled objects, the element tree, the finger traces.
    void gameStep(float stepDt);

    // Touches in design screen coordinates, turned into swipes that cut ropes and taps for the gesture listeners
    // and the elements. Always taken.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchMove(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;
    // Both screen points, seen in the level, lie on the hero.
    bool isTapOverGobbo(const Vector& a, const Vector& b);
    // Whether the finger's stroke carved modifiable terrain.
    bool didMorphTerrain(int finger);
    // Every modifiable terrain loses a circle (level design pixels) at its next update.
    void makeHole(const Vector& point, float radius);
    // Counts cut ropes: the game state hears of them, and "COMMON_THIS_LEVEL_ROPES_CUT" grows (not saved at once).
    static void onRopeCut(int count);

    // Cuts the ropes tied to the object's body (and destroys them when asked).
    void detachRopes(SingleBodyObject* object, bool destroy);
    bool testPointAgainstArea(const Vector& point, HittestAreaType type);
    // Told of every hole asked for, before the terrains cut it (the hero's tests watch its stand-up holes here).
    std::function<void(const Vector&, float)> holeObserver;
    // The hero has just eaten the candy.
    void onCandyAte(SingleBodyObject* candy);
    void onGameWon();
    void onGameLost();
    void onStarCollected(bool, bool byHero);
    // The hero has caught the candy: in a hint replay the queued touches stop; otherwise nothing.
    void onCandyEat();
    // The current hint, inside the camera transformation (the HUD draws it on top of itself).
    void drawHint();

    // Hint replay. Power 1 plays the main recorder's journal: its touches are fed to the scene, and play stops at
    // each recorded tap or swipe until the player answers the hint shown there. Any other power stops a replay.
    void switchToPowers(int power);
    void stopReplay();
    // The player's touch answered the current hint (results 1 to 3, or a tap on the hero for a hero hint): play
    // goes on. False outside a replay.
    bool checkHintHit(int result, float x, float y);
    // The main recorder holds a journal that this level can play.
    bool hasHintJournal() const;
    // A tutorial finger (0 tap, 1 swipe) at a level point (half design pixels), drawn with the scene's fingers.
    void addTutorialFinger(int type, float x, float y, float delay, float angle);
    // An ability button pressed at this screen point, recorded as a fraction of the full screen.
    void addPauseRatioTap(Vector screenPoint);
    // The player pressed the button of the ability with this id: recorded and told to the abilities; swallowed
    // during a hint replay, which presses the recorded buttons itself.
    void clickAbility(unsigned long id);
    // Keeps a weak reference, registers the rope's strip and adds it as a child.
    void addRope(SceneRope* rope);
    // Destroyed right after the current step (never inside it).
    void scheduleRemoveGameObject(SingleBodyObject* object);
    // A body whose owner went while the world stepped (Box2D cannot destroy it then): destroyed right after the step.
    void destroyAfterStep(b2Body* body);
    void unscheduleRemoveGameObject(SingleBodyObject* object);

    // Physics and time.
    b2World* world = nullptr;
    DebugDraw* debugDraw = nullptr;
    float dt = kStep;
    int frameCounter = 0;
    SceneTimers timers;
    WaterTimingSample waterSample;
    // The water's refraction pass: the frame drawn offscreen, then again through the distortion grid. Made at the
    // first draw of a level with water (retained), dropped with the level.
    FramebufferTexture2D* waterTarget = nullptr;
    WaterDrawer* waterDrawer = nullptr;
    // After the GL context is made again: the drawer's buffers anew.
    void nativeActivate();

    // The level's objects by kind, and those scheduled to leave it after the current step, in the order they were
    // scheduled: the journal's removals and what a removal sets off must not hang on where objects lie in memory.
    SceneObjects objects;
    std::vector<SingleBodyObject*> removalSet;
    std::vector<b2Body*> bodiesFreedInStep;

    // Services and views.
    GameCamera* camera = nullptr;
    CheesyPath* cheesyPath = nullptr;
    bool cheesyPathActive = false;
    AnimationsPool* backEffects = nullptr;
    AnimationsPool* frontEffects = nullptr;
    BaseElement* background = nullptr;
    UniversalSoundGenerator* soundGenerator = nullptr;
    int currentPower = 0;
    bool tutorialFingersShown = true;

    // The player's touches, and whether a hint replay plays recorded ones instead.
    SceneInput input;
    bool replayMode = false;
    // Background work (the terrain's digs) lands at a fixed step, as in a hint replay: set for headless plays and
    // recordings, so that the same input gives the same world step for step.
    bool deterministicWork = false;
    // The journals of this level build: the main one holds the hint and records a solution when asked, the second
    // records every play. Made by loadMap.
    std::unique_ptr<LwRecorder> mainRecorder;
    std::unique_ptr<LwRecorder> secondRecorder;
    // The file name of the level being loaded and the challenge type, which name its hint journal in the bundle.
    std::string levelFileName;
    int challengeType = 0;
    // The hint replay: 0 none yet, 1 playing, 2 the last recorded touch was played.
    int hintMode = 0;
    bool replayPaused = false;
    // While the player traces a swipe hint, play stops again at this step (0: none).
    int replayStopFrame = 0;
    // The hint the player must answer, or null (retained).
    SceneHint* currentHint = nullptr;
    // Closed over the screen while a hint replay plays (retained; made by the level loader).
    SceneCurtains* curtains = nullptr;
    // Built by the level loader (retained); null without a factory that makes one.
    SceneFingerTraces* fingerTraceSystem = nullptr;

    // Set by the controller when it restarts the level (the level file's next arrival rebuilds the game view);
    // cleared by initScene.
    bool restarting = false;
    // Set once the level is won or lost.
    bool levelFinished = false;
    // The HUD over the scene (retained), and whether the scene draws its hint.
    BaseElement* hud = nullptr;
    bool hintDrawingEnabled = true;
    // Where the HUD shows the button of the ability with this id now, in screen design units; false when it shows
    // none. The HUD sets it; a hint replay points the hint of a press at the pressed button, whatever the window.
    std::function<bool(unsigned long abilityId, Vector* centre)> abilityButtonCentre;

    // The level.
    XMLNode* levelDocument = nullptr;
    LevelTemplate levelTemplate;
    KaString* levelHash = nullptr;
    int decor = 1;
    Vector levelSize{640, 960};
    std::vector<std::pair<HittestAreaType, std::unique_ptr<HittestArea>>> hittestAreas;
    GameSceneDelegate* delegate = nullptr;
    // The hero's abilities, made for the level by the object factory (none without one).
    std::unique_ptr<SceneAbilities> abilities;
    // The level ended: no ability can start or end any more.
    void finishAbilities();

    // A candy waits inside an enabled tutorial sensor: the player's touches are ignored.
    bool blockedByTutorialSensor() const;

private:
    void removeScheduledObjects();
    void destroyBodiesFreedInStep();
    // Gate of every touch: during a hint replay the player's touches go to the hint or are swallowed. True when the
    // touch goes no further.
    bool takenByReplay(int phase, float x, float y);
    // The level point of a touch at the screen point (the fed point itself for a touch the scene feeds itself).
    Vector levelOfTouch(float x, float y) const;
    // Both recorders, when made.
    template <class Call>
    void toRecorders(Call call) {
        for (LwRecorder* recorder : {mainRecorder.get(), secondRecorder.get()}) {
            if (recorder) {
                call(*recorder);
            }
        }
    }
    void makeRecorders();
    void dropRecorders();
    void registerRecordables(BaseElement* object);
    // The replay's part of one step: events due before the physics, the physics, the snapshot and the events due
    // after it.
    void replayStep(float stepDt);
    void processReplayEvent(const RecordLw::Event& event, bool afterStep);
    // Where the hint of a tap journaled as a fraction of the full screen stands: on the pressed ability's button
    // when the tap was a press, else at that fraction of the full screen now.
    Vector pauseRatioTapPoint(const RecordLw::Event& event) const;
    void showHint(SceneHint* hint, bool freeze);
    void feedSyntheticTouch(int type, Vector level);
    std::unique_ptr<ScenePlayback> playback;
    void startPlay();
    void sampleWaterTiming();
    // Whether this frame draws through the water's refraction pass; when it does, drawing goes offscreen.
    bool startWaterRefraction();
    void finishWaterRefraction();
    void drawCandyTrails();
    void makeBackground();
    // Level construction steps. The first counts what the level would cost into cost; the last adds what was built.
    bool levelIsBuildable(XMLNode* root, const LevelRowTable& rows, LevelCost& cost);
    // False, with one log line, when a kind the level must have was not built.
    bool buildLevel(XMLNode* root, const LevelRowTable& rows);
    // False, with the one log line of the refusal, when the level built holds or would cost more than a level may.
    bool builtLevelIsAffordable(LevelCost& cost) const;
    void addLevelChildren(const LevelBuild& build);
    // Terrain strokes of the scene's touches.
    bool pointOnTerrain(const Vector& level) const;
    void terrainStrokeTo(const Vector& level, int finger);
    // Whether a terrain fixture lies between two level points, before a rope the swipe would cut.
    bool terrainBeforeRope(const Vector& from, int sinceFrame, const Vector& to);
};

// The ribbon behind one candy: 24 vertices (eight triangles) per trail segment, one colour per segment, from a
// narrow transparent red at the oldest point through orange to a wider faint white. Appends to both lists;
// nothing for 4 points or fewer.
void buildCandyRibbon(const std::vector<CandyTrailPoint>& trail, std::vector<Vector>& vertices,
                      std::vector<RGBAColor>& colors);
