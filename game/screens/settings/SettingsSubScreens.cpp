/*
 * Builds the screens behind the settings' entries and carries out what is chosen on them: a
 * language, a wipe of the progress, a look at the credits. Initialisation stores the parent and
 * the pivot quad, then adds the elements; handlers that need their screen hold it weakly and do
 * nothing once it is gone. A choice is written to the preferences and the level state first and
 * announced on the shared event bus afterwards, so that listeners read the new state. Closing goes
 * through deactivate(), after which the parent deletes the screen, so methods that close or may be
 * closed midway keep themselves alive until they return.
 */
#include "game/screens/settings/SettingsSubScreens.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/screens/root/BrixRootController.h" // Required for: the loading screen renewed in the new language
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/settings/CloudController.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextLayout.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/Processing.h"
#include "kaframework/widgets/ScrollableContainer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCentre = HCENTER | VCENTER;
constexpr int kBackFace = quadId(91, 16);

// The menu background, the close button and back doing the same; busy says whether back waits while the busy
// overlay is up.
void addFrame(View* screen, bool busyBlocksBack) {
    // Added before everything else, so that the later children are drawn over it.
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        screen->addChild(background);
    }
    addSettingsCloseButton(screen);
    utility::weak<View> self(screen);
    // The screen itself stores this handler, hence the weak reference. It returns true in every
    // case, so back counts as handled even when the busy overlay holds the closing off or the
    // screen is already gone.
    screen->setButtonHandler(KA_BUTTON_BACK, [self, busyBlocksBack] {
        if (busyBlocksBack && Pyx2ProcessingSupervisor::instance()->overlay) {
            return true;
        }
        if (View* s = self.get()) {
            playClickSound();
            s->deactivate();
        }
        return true;
    });
}

// A text button of the long kind. An empty press is allowed and leaves the button without a
// handler; the result may be null, so callers check it before use.
AnimatedButtonEx* textButton(int stringIndex, std::function<void()> press) {
    AnimatedButtonEx* button = BH::createTextButton(BH::LONG, stringIdOf(stringIndex), {});
    if (button && press) {
        button->addPressHandler([press = std::move(press)](Button*) { press(); });
    }
    return button;
}

// A box that wraps lines at a width and lets the text grow downwards: a box height of 0 would fit no text at all and
// shrink every line to the smallest scale.
Vector wrapBox(float width) {
    return Vector(width, KaF::kNoWrap);
}

// A wrapWidth of 0 leaves the builder's own box size in place; a positive one wraps the lines at
// that width.
KaF::TextElement* text(int stringIndex, float wrapWidth = 0) {
    TextBuilder b(nullptr);
    b.stringId = stringIdOf(stringIndex);
    if (wrapWidth > 0) {
        b.boxSize = wrapBox(wrapWidth);
    }
    return b.build();
}

// Pairs a language code with its flag's quad number inside LanguageController's atlas.
struct Flag {
    const char* code;
    int quad;
};
// Codes are compared whole, so "zh" and "tzh" stay apart and the order of the rows does not
// matter. A language missing here still gets a button, but with the English flag.
constexpr Flag kFlags[] = {{"en", 6},  {"ja", 7},  {"ko", 8},  {"de", 9},  {"tzh", 10},
                           {"zh", 11}, {"it", 12}, {"fr", 13}, {"nl", 14}, {"es", 15},
                           {"br", 16}, {"ar", 2},  {"tr", 3},  {"he", 4},  {"ru", 5}};

} // namespace

// The button gets no delegate; its press reaches the screen only through the handler added here.
void addSettingsCloseButton(View* screen) {
    utility::weak<View> self(screen);
    if (AnimatedButtonEx* close = Factory::backButtonForBidDelegate(-1, nullptr, kBackFace)) {
        close->addPressHandler([self](Button*) {
            if (View* s = self.get()) {
                s->deactivate();
            }
        });
        screen->addChild(close);
    }
}

// ---- language ----

LanguageController* LanguageController::allocAndAutorelease() {
    return autorelease(kaAlloc<LanguageController>());
}

// Searches the flag table from the front: "de" gives quad 9, while a code without a row falls
// through to quad 6, the flag of "en". A null code is read as empty text and ends there too.
int LanguageController::getQuadForLanguage(const KaString* code) {
    const std::string c = code ? code->getUtf8() : std::string();
    for (const Flag& f : kFlags) {
        if (c == f.code) {
            return quadId(kAtlas, f.quad);
        }
    }
    return quadId(kAtlas, 6);
}

// Lays the flags out in rows of kFlagsPerRow and stacks the rows in a centred column. The stored
// language is read once here, for the selection mark; the mark is not moved later, because a
// choice closes the screen.
LanguageController* LanguageController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    addFrame(this, false);
    KaString* current =
        Preferences::instance ? Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE) : nullptr;
    const std::string currentCode = current ? current->getUtf8() : std::string();
    // Both gaps are measured between quads of the atlas: sideways from the right edge of one flag
    // place to the left edge of the next, and down from a bottom edge to a top edge. Changing the
    // artwork therefore changes the spacing.
    const float flagGap = getRelativeQuadOffsetEx(kFlagPlace, VCENTER | RIGHT, kFlagGapTo, VCENTER | LEFT).x;
    const float rowGap = getRelativeQuadOffsetEx(kFlagPlace, BOTTOM | HCENTER, kRowGapTo, TOP | HCENTER).y;
    Children rows;
    Children row;
    utility::weak<LanguageController> self(this);
    for (int i = 0; i < KaBuildConfig::SUPPORTED_LANGS_COUNT; ++i) {
        const char* code = KaBuildConfig::SUPPORTED_LANGS[i];
        const int quad = getQuadForLanguage(KaString::createWithAscii(code));
        Image* up = Image::createWithQuad(quad);
        Image* down = Image::createWithQuad(quad);
        if (up && down) {
            // One side is a std::string, so this compares the text and not the pointers.
            if (code == currentCode) {
                // Marked on both faces, so that the mark stays while the flag is pressed.
                for (Image* face : {up, down}) {
                    if (Image* mark = Image::createWithQuad(kSelectionMark)) {
                        mark->setAnchors(kCentre, kCentre);
                        face->addChild(mark);
                    }
                }
            }
            Button* flag = Button::create(up, down, -1);
            // Only the pointer to the code is captured, so the texts of the supported languages'
            // table must outlive the buttons.
            flag->addPressHandler([self, code](Button*) {
                if (LanguageController* s = self.get()) {
                    s->choose(code);
                }
            });
            row.push_back(flag);
        }
        // A row is closed when it is full or when the languages run out, so a short last row is
        // not lost: 7 languages give rows of 3, 3 and 1.
        if (static_cast<int>(row.size()) == kFlagsPerRow || i + 1 == KaBuildConfig::SUPPORTED_LANGS_COUNT) {
            rows.push_back(EH::createHBox(row, flagGap, -1));
            row.clear();
        }
    }
    if (VBox* box = EH::createVBox(rows, rowGap, -1)) {
        box->setAnchors(kCentre, kCentre);
        addChild(box);
    }
    return this;
}

// The old language is compared before the new one is stored; afterwards the two would always match
// and no change would be announced. The storing also has to precede the new loading screen, which
// takes its texts in the stored language. Picking the current language again still renews the
// loading screen and closes, but posts no event.
void LanguageController::choose(const char* code) {
    KaKeepAlive alive(this);
    Preferences* p = Preferences::instance;
    KaString* current = p ? p->getStringForKey(Preferences::PREFS_LOCALE) : nullptr;
    const bool same = current && current->getUtf8() == code;
    playClickSound();
    if (p) {
        p->setStringForKey(KaString::createWithAscii(code), Preferences::PREFS_LOCALE, false);
    }
    // The loading screen carries texts: a new one speaks the new language.
    if (BrixRootController* root = BrixRootController::shared()) {
        root->renewLoadingScreen();
    }
    if (!same) {
        sharedEventBus().post(Events::LanguageChanged{});
    }
    deactivate();
}

// ---- progress ----

ProgressController* ProgressController::allocAndAutorelease() {
    return autorelease(kaAlloc<ProgressController>());
}

// The frame is asked to hold back off while the busy overlay is up, unlike on the language and
// about screens.
ProgressController* ProgressController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    addFrame(this, true);
    updateButtonBox();
    setTransition(AppertureTransition::create(this));
    return this;
}

void ProgressController::update(float dt) {
    KaKeepAlive alive(this);
    if (refreshRequest) {
        // Cleared before the rebuild, so that a request raised during it is kept for the next
        // update.
        refreshRequest = false;
        updateButtonBox();
    }
    Pyx2View::update(dt);
}

// Replaces the whole column instead of editing it. The cloud entry's text is picked while the
// button is built, so this has to run again whenever the cloud's switch may have changed.
void ProgressController::updateButtonBox() {
    if (buttonBox) {
        removeChild(buttonBox);
        buttonBox = nullptr;
    }
    utility::weak<ProgressController> self(this);
    // Makes the press action for one entry. The child screen is created at the press and not in
    // advance, and it must be added under its id before showView can find it; if its
    // initialisation fails, nothing opens.
    auto open = [self](int viewId) {
        return [self, viewId] {
            ProgressController* s = self.get();
            if (!s) {
                return;
            }
            KaKeepAlive keep(s);
            View* child = nullptr;
            if (viewId == RESET_VIEW) {
                child = ResetController::allocAndAutorelease()->initWithParent(s);
            } else {
                child = CloudController::allocAndAutorelease()->initWithParent(s);
            }
            if (child) {
                s->addViewWithID(child, viewId);
                s->showView(viewId);
            }
        };
    };
    Children buttons{textButton(kResetText, open(RESET_VIEW))};
    // The cloud here is a file that is always at hand; without an accessor there is no cloud to offer.
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        buttons.push_back(textButton(cloud->isTurnedOn() ? kCloudOnText : kCloudOffText, open(CLOUD_VIEW)));
    }
    const float gap = getRelativeQuadOffsetEx(kRowGapFrom, BOTTOM | HCENTER, kRowGapTo, TOP | HCENTER).y;
    if (VBox* box = EH::createVBox(buttons, gap, -1)) {
        box->setAnchors(kCentre, kCentre);
        addChild(box);
        buttonBox = box;
    }
}

// Either child may have changed the cloud's switch: a reset turns it off, so the entry then
// returns with kCloudOffText. Deleting the child frees its id for the fresh one that the next
// press creates.
void ProgressController::onChildDeactivated(int viewId) {
    updateButtonBox();
    if (viewId == RESET_VIEW || viewId == CLOUD_VIEW) {
        deleteView(viewId);
    }
}

// ---- reset ----

ResetController* ResetController::allocAndAutorelease() {
    return autorelease(kaAlloc<ResetController>());
}

// Builds its parts by hand instead of using addFrame, since back is handled in processButtonDown.
// The texts, the reset button and the cancel button take their places from pivot quads, which must
// be set before addPivotChild.
ResetController* ResetController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        addChild(background);
    }
    Children lines;
    for (int index : {8, 11}) {
        TextBuilder b(nullptr);
        b.stringId = stringIdOf(index);
        b.fitQuad = kTextBox;
        lines.push_back(b.build());
    }
    if (VBox* box = EH::createVBox(lines, 0, -1)) {
        box->setAnchors(kCentre, kCentre);
        box->setPivotQuadId(kTextBox);
        addPivotChild(box);
    }

    utility::weak<ResetController> self(this);
    FlashAnimation* face = copyAnimationResource(kButtonAnimation);
    TextBuilder caption(nullptr);
    caption.stringId = stringIdOf(9);
    caption.fitQuad = kCaptionBox;
    // Outlined like every button's caption, so that it reads on the medium face.
    caption.highlighted = true;
    KaF::TextElement* label = caption.build();
    // The reset button needs both its animation and its caption; if either is missing it is left
    // out, and the screen can still be cancelled or closed.
    if (face && label) {
        label->setAnchors(kCentre, kCentre);
        AnimatedTimedButton* button = AnimatedTimedButton::allocAndAutorelease();
        button->initWith(face, label, 4, 6, -1);
        button->holdTime = kHoldTime;
        button->completionTimeline = 5;
        button->setPivotQuadId(kResetPlace);
        button->setAnchors(kCentre);
        // The wipe hangs on the button's own press event, so the hold time set above is the only
        // confirmation asked for.
        button->addPressHandler([self](Button*) {
            if (ResetController* s = self.get()) {
                s->reset();
            }
        });
        addPivotChild(button);
        resetButton = button;
    }
    if (AnimatedButtonEx* cancel = textButton(10, [self] {
            if (ResetController* s = self.get()) {
                s->deactivate();
            }
        })) {
        cancel->setPivotQuadId(kCancelPlace);
        cancel->setAnchors(kCentre);
        addPivotChild(cancel);
        cancelButton = cancel;
    }
    addSettingsCloseButton(this);
    return this;
}

bool ResetController::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (event == KA_BUTTON_BACK) {
        playClickSound();
        deactivate();
    }
    return true;
}

// The order matters: the state is wiped, the cloud is turned off, the preferences are saved, the
// configuration is updated, and only then is the reset announced. Listeners to ProgressReset thus
// meet the finished state. The screen closes last and is kept alive through it, as its parent
// deletes it on closing.
void ResetController::reset() {
    KaKeepAlive alive(this);
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(true);
    LevelRegistry registry;
    for (LevelPack pack : allLevelPacks()) {
        registry.setLastPlayedLevel(pack, 1);
    }
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    for (size_t pack = 0; pack < info.packs.size(); ++pack) {
        for (size_t level = 0; level < info.packs[pack].levels.size(); ++level) {
            const int p = static_cast<int>(pack);
            const int l = static_cast<int>(level);
            // The mask keeps the one bit and clears the rest: a level with HINT_BOUGHT and other
            // bits set ends with HINT_BOUGHT alone, and a level without it ends at 0.
            StateHelper::setLevelStatus(p, l, StateHelper::getLevelStatus(p, l) & StateHelper::HINT_BOUGHT);
        }
    }
    // Reopens the first level of each pack that is not locked, as the wipe above cleared those
    // levels too. It has to follow that loop, or its work would be masked away again. With packs 0
    // and 1 open and pack 2 locked, level 0 is unlocked in packs 0 and 1 only.
    for (size_t pack = 0; pack < info.packs.size(); ++pack) {
        if (StateHelper::getPackStatus(static_cast<int>(pack)) != StateHelper::PACK_LOCKED) {
            StateHelper::setLevelUnlocked(static_cast<int>(pack), 0);
        }
    }
    StateHelper::setLastPlayedPack(0);
    Preferences* p = Preferences::instance;
    if (p) {
        for (const KaString* key : {Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL, Pyx2Preferences::PREFS_GOBBO_PLACE_PACK,
                                    Pyx2Preferences::PREFS_GOBBO_PLACE_LEVEL}) {
            p->setIntForKey(0, key, false);
        }
    }
    // The cloud's copy would bring the old progress back.
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->turnOnOff(false);
    }
    // Saved once, after the writes above, so that they reach storage together.
    if (p) {
        p->savePreferences();
    }
    Configuration::instance()->update();
    sharedEventBus().post(Events::ProgressReset{});
    deactivate();
    playClickSound();
}

// ---- about ----

AboutController* AboutController::allocAndAutorelease() {
    return autorelease(kaAlloc<AboutController>());
}

// Puts the logo, version line, credits and thanks into one column inside a scroll container, then
// sets two link buttons over the screen's bottom edge. The buttons are children of the screen and
// not of the column, so they stay put while the credits move.
AboutController* AboutController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    addFrame(this, false);
    // Laid out in the design area, which every window shows whole.
    const float w = ScreenLayout::content().x * 0.8f;
    const float h = ScreenLayout::content().y * 0.7f;
    KaString* version = KaNative::ApplicationFunctionality::getVersion(true);
    KaString* title = KaF::TextServices::current().getString(stringIdOf(12));
    const std::string line = title ? title->getUtf8() : std::string();
    std::string shown = line;
    // Puts the version where the text has its first "%1": "Version %1" with "1.2" becomes "Version
    // 1.2". A text without the mark is shown as it is, and a missing version leaves the place
    // blank.
    if (const size_t at = shown.find("%1"); at != std::string::npos) {
        shown.replace(at, 2, version ? version->getUtf8() : std::string());
    }
    TextBuilder head(KaString::createWithUtf8(shown.c_str()));
    head.boxSize = wrapBox(w);
    // This local hides the member of the same name for the rest of the method, which is why the
    // scroll container is stored through this->credits.
    KaF::TextElement* credits = text(13, w);
    KaF::TextElement* thanks = text(256, w);
    if (thanks) {
        // The wrapping happens at the full width before the scale applies, so at a w of 256 the
        // lines come out at most about 154 units wide.
        thanks->setScale(0.6f);
        thanks->color = RGBAColor(0.902f, 0.6196f, 0.1176f, 1);
    }
    VBox* box = EH::createVBox({Image::createWithQuad(quadId(122, 5)), head.build(), credits, thanks,
                                Image::createWithQuad(quadId(kAtlas, 8))},
                               30, -1);
    if (box) {
        // The width is set to the frame's, and the 30 extra units leave room below the last image
        // when scrolled to the end: a column of 1000 becomes 1030.
        box->setSize(Vector(w, box->height + 30));
        credits = nullptr;
        ScrollableContainer* scroll = kaAlloc<ScrollableContainer>()->initWithWidthHeightContainer(w, h, box);
        autorelease(scroll);
        scroll->setAnchors(kCentre, kCentre);
        addChild(scroll);
        this->credits = scroll;
    }
    utility::weak<AboutController> self(this);
    // The two links of the credits, at the design's bottom edge.
    struct Link {
        int caption;
        // An index into the strings, like caption. The address is looked up at the press, so it
        // comes from the texts in use at that moment.
        int url;
        // The button's centre as a share of the content width: at 320 units, 0.3 gives 96 and 0.7
        // gives 224, equally far from the middle.
        float share;
    };
    for (Link link : {Link{17, 19, 0.3f}, Link{16, 18, 0.7f}}) {
        // Captures the index by value, as link itself ends with each pass of the loop.
        AnimatedButtonEx* button = textButton(link.caption, [url = link.url] {
            utility::openURL(KaF::TextServices::current().getString(stringIdOf(url)));
        });
        if (button) {
            button->setScale(0.6f);
            button->setAnchors(BOTTOM | HCENTER, BOTTOM | LEFT);
            button->x = ScreenLayout::content().x * link.share;
            button->y = -20;
            addChild(button);
        }
    }
    return this;
}

// Moves the credits by time and not by frame: half a second adds 15 units. The position is capped
// at the container's limit, so the text comes to rest at its end although autoScroll stays set.
void AboutController::update(float dt) {
    KaKeepAlive alive(this);
    Pyx2View::update(dt);
    if (autoScroll && credits) {
        Vector scroll = credits->getScroll();
        const Vector limit = credits->getMaxScroll();
        scroll.y = std::min(scroll.y + kScrollSpeed * dt, limit.y);
        credits->setScroll(scroll);
    }
}

// The children get the touch first, so buttons and dragging work as usual. Any touch ends the
// automatic scrolling, handled or not, and nothing on this screen starts it again; a newly created
// screen scrolls from the top once more.
bool AboutController::processTouchDown(float px, float py, int touchId) {
    const bool handled = Pyx2View::processTouchDown(px, py, touchId);
    autoScroll = false;
    return handled;
}
