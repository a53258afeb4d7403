#include "tools/level-tool/LevelPlay.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/elements/GameElementFactory.h"
#include "game/elements/abilities/AbilityController.h"
#include "game/elements/boss/Magnetron.h"
#include "game/elements/hero/GobboStateView.h"
#include "game/elements/hero/GobboView.h"
#include "game/elements/hero/forms/FormStateViews.h"
#include "game/elements/hero/rays/GobboEatingRays.h"
#include "game/elements/walking/WalkingCandy.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/screens/game/GameHud.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace levelplay {

namespace {

// The game's frame loop empties the autorelease pool after every update: what the step let go of (a rebuilt
// hero's wheels, a popped bubble) leaves the world there, and must leave it here too.
void drainAsTheFrameLoopDoes() {
    KaAutoReleasePool::instance()->clearPool(true);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string stemOf(const std::string& levelFile) {
    const std::string file = levelFileOf(levelFile);
    return file.substr(0, file.size() - 4);
}

// The id of the level's ability of that index; 0 without it.
unsigned long abilityIdOf(GameScene* scene, int index) {
    auto* controller = static_cast<AbilityController*>(scene->abilities.get());
    if (!controller || index < 0 || static_cast<size_t>(index) >= controller->descriptors.size()) {
        return 0;
    }
    return controller->descriptors[static_cast<size_t>(index)]->id;
}

// A catalogue picture for a process that loaded no pictures: its quads' places, from the 640 x 960 record, without
// pixels (owned); null for an id without such a record.
Texture2D* newEmptyAtlas(int resourceId) {
    if (resourceId < 0 || resourceId >= RES_COUNT) {
        return nullptr;
    }
    const ResRecord& row = resData()[resourceId];
    for (int v = 0; v < row.count; ++v) {
        const ImageInfo* info = imageInfoOf(row.entries[v]);
        if (row.entries[v].resolution != RESOLUTION_640x960 || !info || !info->quadOffsets) {
            continue;
        }
        Texture2D* atlas = kaAlloc<Texture2D>()->initEmpty(static_cast<Texture2DPixelFormat>(info->pixelFormat));
        atlas->setQuadsCapacity(info->quadCount);
        for (int i = 0; i < atlas->quadsCount; ++i) {
            const float* r = info->quadRects + i * 4;
            const Rectangle rect{r[0], r[1], r[2], r[3]};
            atlas->setQuadAt(&rect, false, i, 1.0f);
            atlas->quadOffsets[static_cast<size_t>(i)] = Vector(info->quadOffsets[i * 2], info->quadOffsets[i * 2 + 1]);
        }
        return atlas;
    }
    return nullptr;
}

} // namespace

HudLayoutStandIn::HudLayoutStandIn() : previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

HudLayoutStandIn::~HudLayoutStandIn() {
    ResourceProvider::install(previous_);
    if (atlas_) {
        release(atlas_);
    }
}

Texture2D* HudLayoutStandIn::getTextureResource(int resourceId) {
    Texture2D* loaded = previous_ ? previous_->getTextureResource(resourceId) : nullptr;
    if (loaded || resourceId != GameHud::kLayout) {
        return loaded;
    }
    if (!atlas_) {
        atlas_ = newEmptyAtlas(GameHud::kLayout);
    }
    return atlas_;
}

BaseElement* HudLayoutStandIn::getElementResource(int resourceId) {
    return previous_ ? previous_->getElementResource(resourceId) : nullptr;
}

// The element trees whose clips time the play (the hero's, the walker's legs, the magnet boss) for a play that loaded
// no bundle: read from the sources' descriptions on their first request, their pictures empty atlases with the
// catalogue's quads. The acts that wait for their clip to end (the hero's stand-up, the walker's turn, the boss's
// intro) end as in the window, and the drawn hero has its size for the taps on it. What the provider it
// stands in front of has (the built bundle's, when the pictures are loaded) comes first.
class HeroArt : public ResourceProvider {
public:
    explicit HeroArt(std::string elements)
        : elements_(std::move(elements)), previous_(ResourceProvider::installed()), made_(madeFrom(elements_)) {
        ResourceProvider::install(this);
    }
    ~HeroArt() override { uninstall(); }
    HeroArt(const HeroArt&) = delete;
    HeroArt& operator=(const HeroArt&) = delete;

    // What was installed before comes back, unless a provider was installed over this one since.
    void uninstall() {
        if (ResourceProvider::installed() == this) {
            ResourceProvider::install(previous_);
        }
    }

    Texture2D* getTextureResource(int resourceId) override {
        if (Texture2D* loaded = previous_ ? previous_->getTextureResource(resourceId) : nullptr) {
            return loaded;
        }
        if (auto it = made_.atlases.find(resourceId); it != made_.atlases.end()) {
            return it->second;
        }
        // Only the pictures of the trees made here: any other stays as missing as it was.
        Texture2D* atlas = making_ ? newEmptyAtlas(resourceId) : nullptr;
        if (atlas) {
            made_.atlases[resourceId] = atlas;
        }
        return atlas;
    }

    BaseElement* getElementResource(int resourceId) override {
        if (BaseElement* loaded = previous_ ? previous_->getElementResource(resourceId) : nullptr) {
            return loaded;
        }
        if (auto it = made_.trees.find(resourceId); it != made_.trees.end()) {
            return it->second;
        }
        if (!timesPlay(resourceId)) {
            return nullptr;
        }
        // Read once: a description that fails is said once and then stays missing.
        BaseElement*& tree = made_.trees[resourceId];
        const ResEntry& entry = resData()[resourceId].entries[0];
        std::string name = entry.path ? entry.path->getUtf8() : std::string();
        name = name.substr(0, name.rfind('.'));
        const std::string path = elements_ + "/" + name + ".xml";
        XMLNode* root = name.empty() ? nullptr : readXmlFile(path);
        making_ = true;
        tree = root ? ElementFactory::create()->generateElement(root) : nullptr;
        making_ = false;
        if (!tree) {
            KaLog::error("level play: the hero's element tree %d does not read from %s", resourceId, path.c_str());
            return nullptr;
        }
        retain(tree);
        return tree;
    }

private:
    static bool timesPlay(int resourceId) {
        using namespace gobbo;
        if (resourceId < 0 || resourceId >= RES_COUNT || resData()[resourceId].count < 1 ||
            resData()[resourceId].entries[0].type != RES_TYPE_ELEMENT) {
            return false;
        }
        for (const gobbo::State form : {BIRD, FISH, GHOST, MOUSE, TINY}) {
            if (resourceId == forms::RestingForm::resourceOf(form)) {
                return true;
            }
        }
        return resourceId == stateview::Plain::kResource || resourceId == View::kOverlayResource ||
               resourceId == GobboEatingRays::kRayResource || resourceId == WalkingCandy::kLegsTree ||
               resourceId == Magnetron::kTree;
    }

    // The trees and their pictures made from one folder of descriptions. They never change once made (users copy a
    // tree) and are kept for the process: every play of a scan or a test suite would read them again, a fifth of
    // its time.
    struct Made {
        std::map<int, BaseElement*> trees;
        std::map<int, Texture2D*> atlases;
    };
    static Made& madeFrom(const std::string& elements) {
        // Never freed: the trees stay reachable until the process ends.
        static auto* made = new std::map<std::string, Made>();
        return (*made)[elements];
    }

    std::string elements_;
    ResourceProvider* previous_;
    Made& made_;
    bool making_ = false;
};

namespace {

// A step number, or "?" for an open one.
bool readStep(std::istringstream& words, int* step, bool* open) {
    std::string word;
    if (!(words >> word)) {
        return false;
    }
    *open = word == "?";
    if (*open) {
        *step = 0;
        return true;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *step);
    return error == std::errc() && end == word.data() + word.size();
}

} // namespace

bool Moves::hasOpenSteps() const {
    return std::any_of(swipes.begin(), swipes.end(), [](const Swipe& s) { return s.open; }) ||
           std::any_of(presses.begin(), presses.end(), [](const Press& p) { return p.open; });
}

bool parseMoves(const std::string& text, Moves* out, std::string* error) {
    *out = Moves{};
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) {
            continue;
        }
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        bool ok = false;
        if (verb == "cut") {
            Swipe s;
            s.steps = 3;
            ok = readStep(words, &s.atStep, &s.open) && static_cast<bool>(words >> s.x1 >> s.y1 >> s.x2 >> s.y2);
            if (ok && !(words >> s.steps)) {
                words.clear();
            }
            ok = ok && s.steps >= 1;
            out->swipes.push_back(s);
        } else if (verb == "tap") {
            Swipe s;
            s.steps = 1;
            ok = readStep(words, &s.atStep, &s.open) && static_cast<bool>(words >> s.x1 >> s.y1);
            s.x2 = s.x1;
            s.y2 = s.y1;
            out->swipes.push_back(s);
        } else if (verb == "press") {
            Press p;
            ok = readStep(words, &p.atStep, &p.open);
            if (ok && !(words >> p.ability)) {
                words.clear();
            }
            out->presses.push_back(p);
        } else if (verb == "expect") {
            ok = static_cast<bool>(words >> out->expectStars) && out->expectStars >= 0 && out->expectStars <= 3;
        } else {
            return fail("unknown move \"" + verb + "\"");
        }
        std::string rest;
        if (!ok || (words >> rest)) {
            return fail("bad " + verb + " line: \"" + line + "\"");
        }
        if ((!out->swipes.empty() && out->swipes.back().atStep < 0) ||
            (!out->presses.empty() && out->presses.back().atStep < 0)) {
            return fail("a step before the level's start");
        }
    }
    return true;
}

bool readMoves(const std::string& path, Moves* out, std::string* error) {
    std::ifstream in(path);
    if (!in.good()) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parseMoves(text, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::string formatMoves(const Moves& moves) {
    std::ostringstream out;
    for (const Swipe& s : moves.swipes) {
        if (s.steps == 1 && s.x1 == s.x2 && s.y1 == s.y2) {
            out << "tap " << s.atStep << ' ' << s.x1 << ' ' << s.y1 << '\n';
        } else {
            out << "cut " << s.atStep << ' ' << s.x1 << ' ' << s.y1 << ' ' << s.x2 << ' ' << s.y2;
            if (s.steps != 3) {
                out << ' ' << s.steps;
            }
            out << '\n';
        }
    }
    for (const Press& p : moves.presses) {
        out << "press " << p.atStep;
        if (p.ability != 0) {
            out << ' ' << p.ability;
        }
        out << '\n';
    }
    if (moves.expectStars >= 0) {
        out << "expect " << moves.expectStars << '\n';
    }
    return out.str();
}

std::string levelFileOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return endsWith(file, ".xml") ? file : file + ".xml";
}

bool isMissingArtLine(const std::string& line) {
    // The loader's refusals end in "is not loaded" too, and they are the level's.
    if (line.find("GameScene: ") != std::string::npos) {
        return false;
    }
    return line.find("is loaded") != std::string::npos || line.find("is not loaded") != std::string::npos ||
           line.find("is missing") != std::string::npos;
}

std::string movesPathOf(const std::string& bundleSources, const std::string& levelFile) {
    return bundleSources + "/replays/moves/" + stemOf(levelFile) + ".moves";
}

std::string journalPathOf(const std::string& bundleSources, const std::string& levelFile) {
    return bundleSources + "/replays/lightweight/" + levelFileOf(levelFile) + ".rep.lw";
}

XMLNode* readXmlFile(const std::string& path) {
    bool parsed = false;
    XMLNode* root = parseXmlRoot(readLevelFile(path), parsed);
    return parsed ? root : nullptr;
}

bool useDesignDocumentFile(const std::string& path) {
    XMLNode* root = readXmlFile(path);
    if (!root) {
        return false;
    }
    MasterGameDesign::instance()->xmlLoaderFinished(root, KaString::createWithUtf8(path.c_str()), true);
    return true;
}

std::vector<std::vector<std::string>> indexedLevels(const std::string& bundleSources) {
    std::vector<std::vector<std::string>> packs;
    XMLNode* root = readXmlFile(bundleSources + "/levels/sortedlist.xml");
    if (!root || !root->children()) {
        return packs;
    }
    KaString* shortName = KaString::createWithUtf8("short");
    for (int i = 0; i < root->children()->count(); ++i) {
        XMLNode* pack = root->children()->objectAt(i);
        if (!pack->name || pack->name->getUtf8() != "pack") {
            continue;
        }
        packs.emplace_back();
        for (int j = 0; pack->children() && j < pack->children()->count(); ++j) {
            XMLNode* level = pack->children()->objectAt(j);
            if (level->name && level->name->getUtf8() == "level" && level->hasAttr(shortName)) {
                packs.back().push_back(level->stringAttr(shortName, nullptr)->getUtf8());
            }
        }
    }
    return packs;
}

void swipeAt(GameScene* scene, const std::vector<Swipe>& swipes, int step) {
    for (const Swipe& s : swipes) {
        const int into = step - s.atStep;
        if (into < 0 || into > s.steps) {
            continue;
        }
        const float f = static_cast<float>(into) / static_cast<float>(s.steps);
        const float x = s.x1 + f * (s.x2 - s.x1);
        const float y = s.y1 + f * (s.y2 - s.y1);
        if (into == 0) {
            scene->processTouchDown(x, y, 0);
        } else {
            scene->processTouchMove(x, y, 0);
            if (into == s.steps) {
                scene->processTouchUp(x, y, 0);
            }
        }
    }
}

void movesAt(GameScene* scene, const Moves& moves, int step) {
    swipeAt(scene, moves.swipes, step);
    for (const Press& p : moves.presses) {
        if (p.atStep == step) {
            pressAbility(scene, p.ability);
        }
    }
}

Vector abilityButtonCentre(int index) {
    HudLayoutStandIn layout;
    return GameHud::abilityButtonCentre(static_cast<size_t>(std::max(0, index)));
}

void hudLayoutQuad(int index, Vector* centre, Vector* size) {
    HudLayoutStandIn layout;
    *centre = getQuadCenter(quadId(GameHud::kLayout, index));
    *size = getQuadSize(quadId(GameHud::kLayout, index));
}

void pressAbility(GameScene* scene, int index) {
    // A process that set up no phone screen journals the press as on the design screen, where the replay's hint
    // finds the button again.
    const Vector fullscreen = FULLSCREEN;
    if (FULLSCREEN.x <= 0 || FULLSCREEN.y <= 0) {
        FULLSCREEN = ScreenSizeMgr::SCREEN + SCREEN_OFFSET * 2;
    }
    scene->addPauseRatioTap(abilityButtonCentre(index));
    FULLSCREEN = fullscreen;
    scene->clickAbility(abilityIdOf(scene, index));
}

bool Play::attach(GameScene* s, const std::string& sources) {
    bundleSources = sources;
    if (!useDesignDocumentFile(bundleSources + "/!_MasterGameDesignDocument.xml")) {
        return false;
    }
    GameElementFactory::install();
    // The scene reports to the hub (an earlier environment's tear-down may have removed it).
    GameStateListener::install(GameState::instance());
    GameState::instance()->addDelegate(&outcome);
    // What the controller does at every start.
    GameState::instance()->collectedStars = 0;
    scene = s;
    // The terrain's digs land at fixed steps, as in the replay of what is recorded here.
    scene->deterministicWork = true;
    // A fixed touch clock: the tap rules never see wall time.
    scene->input.touchClock = [this] { return static_cast<int64_t>(step) * 16700; };
    // The hero's trees, as the game has them from its bundle.
    heroArt_ = std::make_shared<HeroArt>(bundleSources + "/elements");
    return true;
}

void Play::detach() {
    forgetRestartLevel();
    GameState::instance()->removeDelegate(&outcome);
    if (heroArt_) {
        heroArt_->uninstall();
    }
}

bool Play::load(const std::string& fileName) {
    return loadLevel(readXmlFile(bundleSources + "/levels/" + levelFileOf(fileName)));
}

bool Play::loadLevel(XMLNode* level) {
    if (!level || !scene->loadMap(level)) {
        return false;
    }
    // The cut counter (in the preferences, when there are any) counts this level's cuts only.
    if (Preferences::instance) {
        CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
    }
    return true;
}

bool Play::restart(const std::string& fileName) {
    outcome.wins = outcome.losses = outcome.stars = 0;
    step = 0;
    GameState::instance()->collectedStars = 0;
    // The level's file read and parsed once for its restarts: the loader only reads the document, and a scan
    // restarts a level thousands of times.
    const std::string path = bundleSources + "/levels/" + levelFileOf(fileName);
    if (path != restartPath_) {
        forgetRestartLevel();
        restartLevel_ = readXmlFile(path);
        if (restartLevel_) {
            retain(restartLevel_);
            restartPath_ = path;
        }
    }
    return loadLevel(restartLevel_);
}

void Play::forgetRestartLevel() {
    if (restartLevel_) {
        release(restartLevel_);
        restartLevel_ = nullptr;
    }
    restartPath_.clear();
}

void Play::play(const std::vector<Swipe>& swipes, int totalSteps) {
    Moves moves;
    moves.swipes = swipes;
    playMoves(moves, totalSteps);
}

void Play::playMoves(const Moves& moves, int totalSteps, const StepWatch& watch) {
    for (; step < totalSteps; ++step) {
        movesAt(scene, moves, step);
        scene->update(GameScene::kStep);
        drainAsTheFrameLoopDoes();
        if (watch) {
            watch(scene);
        }
        if (outcome.wins + outcome.losses > 0) {
            return;
        }
    }
}

PlayRun Play::result() const {
    PlayRun run;
    run.wins = outcome.wins;
    run.losses = outcome.losses;
    run.stars = outcome.stars;
    run.cuts = Preferences::instance ? CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get() : 0;
    run.steps = scene ? scene->frameCounter : step;
    return run;
}

PlayRun Play::record(const Moves& moves, std::string* journal, const StepWatch& watch) {
    scene->mainRecorder->startRecording(LwRecorder::BY_OBJECT);
    playMoves(moves, kMaxSteps, watch);
    if (!scene->mainRecorder->serialize(journal)) {
        journal->clear();
    }
    return result();
}

PlayRun Play::replay(const std::string& journal, const StepWatch& watch, bool* parsed, const StepWatch& atHint) {
    const bool ok = scene->mainRecorder->parse(journal.data(), journal.size());
    if (parsed) {
        *parsed = ok;
    }
    scene->switchToPowers(1);
    // A process that set up no phone screen plays the journal's presses on the design screen, as pressAbility
    // journals them: their hints stand at the buttons, not in the screen's corner.
    const Vector fullscreen = FULLSCREEN;
    if (FULLSCREEN.x <= 0 || FULLSCREEN.y <= 0) {
        FULLSCREEN = ScreenSizeMgr::SCREEN + SCREEN_OFFSET * 2;
    }
    int hints = 0;
    int steps = 0;
    // The touch clock stays where it is: the replayed touches are the journal's.
    for (int frames = 0; ok && frames < 4 * kMaxSteps && outcome.wins + outcome.losses == 0; ++frames) {
        if (scene->currentHint && scene->replayPaused) {
            if (atHint) {
                atHint(scene);
            }
            const float x = scene->currentHint->x, y = scene->currentHint->y;
            scene->processTouchDown(x, y, 0);
            scene->processTouchUp(x, y, 0);
            ++hints;
        }
        const int before = scene->frameCounter;
        scene->update(GameScene::kStep);
        drainAsTheFrameLoopDoes();
        if (scene->frameCounter != before) {
            ++steps;
            if (watch) {
                watch(scene);
            }
        }
    }
    FULLSCREEN = fullscreen;
    PlayRun run = result();
    run.hints = hints;
    run.steps = steps;
    return run;
}

} // namespace levelplay
