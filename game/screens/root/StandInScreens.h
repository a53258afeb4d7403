#pragma once
// Stand-ins for the screens built elsewhere, so that the flow runs end to end before they land: the game screen
// (VIEW_GAME), the map (VIEW_MAP) and the cartoon screen (VIEW_CARTOONS). Each needs the resource packs its real
// screen needs, writes down what it was asked (the loading protocol and its activations), and shows a plain page
// with a label. A tap on the game page wins the level (won, three stars, the next level unlocked) and returns to
// the map; a tap on the map plays the first open level not yet won; the cartoon page goes back to the map.
// ViewFactory makes them while no real screen's maker is installed.

#include "common/classes/Local/General/Pyx2View.h"

#include <string>
#include <vector>

class StandInScreen : public Pyx2View {
public:
    StandInScreen* init() override;
    const char* className() const override { return "StandInScreen"; }
    void startPreLoading() override { asked.push_back("startPreLoading"); }
    ResourceBundle requiredResources() override;
    void startPostLoading() override;
    void onActivated() override;
    void onDeactivated() override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    int id() override { return viewId; }

    // What the screen was asked, in order.
    std::vector<std::string> asked;
    int viewId = -1;
    // The packs it needs (each ends with -1).
    std::vector<const int*> packs;
    // Deleted from the root when it is next deactivated.
    bool deleteOnDeactivation = false;

protected:
    // The page with its label, built at post-load.
    virtual std::string label() const = 0;
    // A tap (or back) on the page.
    virtual void act() = 0;
    void build(RGBAColor colour);
    // The root controller switches to a fresh screen; this one is deleted once it is left.
    void leaveFor(Pyx2View* next);
};

class StandInGameView : public StandInScreen {
public:
    static StandInGameView* create();
    const char* className() const override { return "StandInGameView"; }
    void onActivated() override;

    // Wins the current level ("PREFS_CURRENT_PACK", "PREFS_CURRENT_LEVEL") and goes back to the map.
    void win();

    bool startPaused = false;
    bool paused = false;

protected:
    std::string label() const override;
    void act() override { win(); }
};

class StandInMapView : public StandInScreen {
public:
    static StandInMapView* create();
    const char* className() const override { return "StandInMapView"; }

    // The first level, in the table's order, that is open and not won (the last level when all are won).
    static void nextLevel(int& pack, int& level);
    // Stores the level as the current one and loads the game screen.
    void play(int pack, int level);

protected:
    std::string label() const override;
    void act() override;
};

class StandInCartoonView : public StandInScreen {
public:
    static StandInCartoonView* create();
    const char* className() const override { return "StandInCartoonView"; }

protected:
    std::string label() const override { return "Cartoons"; }
    void act() override;
};
