#pragma once
// The hero, Gobbo: a round green creature with big eyes and a wide mouth, in every form the game turns him into
// and with the faces his acts need. One function draws him at any size; the painters of the hero's atlases draw
// him whole or one part at a time (the parts the element trees animate: legs, body, hands, the tuft on top, eyes,
// pupils and their lights, closed lids, mouth, tongue, cheeks and the form's extras), always at the same place, so
// the parts of one pose stack up into the whole creature.

#include <cairo.h>

namespace art {

// The forms of the hero (the trees gobbo, gobbo_small, gobbo_mouse, gobbo_bird, gobbo_fish, gobbo_ghost and
// gobbo_dragon; the dragon is the baby-dragon ability of the HUD).
enum class GobboForm { Plain, Tiny, Mouse, Bird, Fish, Ghost, Dragon };

enum class GobboEyes {
    Open,    // looking at (lookX, lookY)
    Wide,    // surprised or greedy: small pupils in big whites
    Closed,  // the blink
    Happy,   // squeezed shut with joy (^ ^)
    Sad,     // droopy lids and worried brows
    Puzzled, // one brow up, one eye narrowed
    Stars,   // star-shaped pupils (delight at a star)
};

enum class GobboMouth {
    Smile,   // the idle smile
    Open,    // open for the candy (mouthOpen says how far)
    Chew,    // shut and bulging, cheeks puffed
    Grin,    // a big happy open smile with the tongue
    Sad,     // a frown
    Puzzled, // a crooked wavy line
    Oh,      // a small round "oh"
};

// Which parts are drawn (bits may be combined).
enum GobboPart : unsigned {
    kGobboShadow = 1u << 0, // the soft shadow on the ground
    kGobboLegs = 1u << 1,   // feet (the ghost's wispy tail)
    kGobboBody = 1u << 2,   // the round body with its belly light
    kGobboHands = 1u << 3,  // hands (wings, fins)
    kGobboTop = 1u << 4,    // the tuft on top (crest, fin, horns)
    kGobboCheeks = 1u << 5,
    kGobboEyes = 1u << 6, // the whites with their rims, or the closed lids
    kGobboPupils = 1u << 7,
    kGobboLights = 1u << 8, // the pupils' highlights
    kGobboMouth = 1u << 9,  // lips and the inside of the mouth
    kGobboTongue = 1u << 10,
    kGobboExtras = 1u << 11, // the form's own pieces: ears, tail, whiskers, wings, fins, glow, tears
    kGobboAll = 0xFFFu,
};

struct Gobbo {
    double x = 0, y = 0; // centre of the body
    double size = 100;   // width of the body in design units
    GobboForm form = GobboForm::Plain;
    GobboEyes eyes = GobboEyes::Open;
    GobboMouth mouth = GobboMouth::Smile;
    double lookX = 0, lookY = 0; // where the pupils look, -1..1 each way
    double mouthOpen = 1;        // 0 shut .. 1 wide (Open only)
    double squash = 0;           // > 0 flattened on landing, < 0 stretched (about -0.4 .. 0.4)
    double handsUp = 0;          // 0 hands at the sides .. 1 raised in joy
    bool tears = false;          // tears under the eyes (with the sad face)
    unsigned parts = kGobboAll;
};

void drawGobbo(cairo_t* cr, const Gobbo& g);

} // namespace art
