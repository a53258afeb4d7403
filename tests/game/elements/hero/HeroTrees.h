#pragma once
// What the hero's tests share: a level that drops the candy onto the hero, and the hero's element trees.

#include "tests/support/TestResources.h"

#include <string>

class BaseElement;
class FlashAnimation;
class GameScene;
class XMLDocument;

namespace herotest {

// The test level: a candy on one rope straight above the hero, with no star on the way (a star would make the
// hero cheer instead of opening its mouth). Parsed and loaded into the scene; the document is the caller's to
// release (null when the level does not load).
XMLDocument* loadDroppingCandyLevel(GameScene* scene);

// The hero's element trees (the forms' and the glow's) read from their descriptions in bundle-src, served over whatever
// provider was installed; image parts get the texture the installed provider has for them (none in plain tests).
class HeroTrees : public brixtest::TestResources {
public:
    HeroTrees();
};

// Every form's tree (and the glow's) as numbered clips of kClipLength seconds, as many as the form's views use, so
// that every act of every form has a clip that runs out.
class ClipTrees : public brixtest::TestResources {
public:
    static constexpr float kClipLength = 0.5f;
    ClipTrees();
};

// The catalogue's name of a sound resource; empty for an id that is no sound.
std::string soundName(int id);
// The sound is one of the catalogue's sounds of the kind: the kind's name and then its number ("Gob_fly01" is of the
// kind "Gob_fly", "Gob_fly_away01" is not), or the kind's own name.
bool soundOfKind(int id, const std::string& kind);

// A tree whose root has `clips` timelines of ClipTrees::kClipLength, and one part that takes part in each.
FlashAnimation* newClipTree(int clips);

} // namespace herotest
