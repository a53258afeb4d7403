#pragma once
// The level's settings as its file's settings layer gives them: the design block (decor, character introduction,
// gravity, flags) and the hero's abilities. Read once per load; a plain value the scene keeps.

#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <vector>

class XMLNode;

// One ability of the level: its type (1 crawl, 2 ghost, 3 force, 4 dive, 5 fly, 6 shrink), how many times it is
// enabled, and the HUD animation resource with its appear, disappear and blocked timelines.
struct AbilityTemplate {
    int type = 0;
    int enabledCount = 0;
    int hudResource = 13;
    int appearTimeline = 0;
    int disappearTimeline = 0;
    int blockedTimeline = 0;

    // The template of an ability word ("crawl", "ghost", "force", "dive", "fly", "shrink"); false for any other.
    static bool forWord(const std::string& word, int enabledCount, AbilityTemplate& out);
};

struct LevelTemplate {
    bool isLevelDesign = false;
    bool shopTutorial = false;
    utility::shared<KaString> location;
    utility::shared<KaString> characterPreview;
    utility::shared<KaString> characterPreviewDelay;
    float gravityX = 0;
    float gravityY = 10;
    bool specialBirdStuff = false;
    // At most kMaxAbilities uses in all, each count at least 0.
    std::vector<AbilityTemplate> abilities;
    // Whether the settings layer had an ability element at all (a level must have one).
    bool hasAbilityList = false;

    // The ability buttons the HUD has room for: every use of an ability is one.
    static constexpr int kMaxAbilities = 10;

    // From the root of a level document; a document without a settings layer gives the defaults.
    static LevelTemplate readFrom(XMLNode* root);
};

// The first child of the root with tag "layer" and name "settings", or null.
XMLNode* findSettingsLayer(XMLNode* root);
// "sky" 1, "snails" 2, "3" 3, "4" 4, "5" 5; anything else (null included) 1.
int decorNumberOfLocation(const KaString* location);
