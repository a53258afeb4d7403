/*
 * Builds the settings screen and routes its presses to the sound manager, the child screens and
 * Game Center. All visible controls live in one content element, which is thrown away and rebuilt
 * when the language changes, while the child views stay open. Presses of the round buttons arrive
 * through the delegate and those of the language and progress rows through weak handlers, but both
 * end in onButtonPressed. Child screens are created on request and deleted when they close; the
 * screen itself closes through its parent's deactivation queue.
 */
#include "game/screens/settings/SettingsController.h"

#include "common/classes/Local/Events/Events.h"
#include "game/screens/map/MapView.h" // Required for: MapView::hooks, where the map takes this screen from
#include "game/screens/popups/PopupHelper.h"
#include "game/screens/settings/AchievementsView.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/Processing.h"
#include "kaframework/widgets/ToggleButton.h"

namespace {

constexpr int kRowCentre = HCENTER | VCENTER;

// A round toggle of the face, shown off when the sound manager has the category off.
AnimatedToggleButton* soundToggle(int face, int id, int bits, ButtonDelegate* delegate) {
    AnimatedToggleButton* toggle = Factory::createRoundAnimatedToggleButtonWithQuadBidDelegate(face, id, delegate);
    SoundMgr* sound = SoundMgr::current();
    // A new toggle stands for on, so it is flipped once when the category is off. Without a sound
    // manager it keeps its first face.
    if (toggle && sound && !sound->isEnabled(bits)) {
        toggle->toggle();
    }
    return toggle;
}

// The factory's small button takes neither id nor delegate: both are set here, else a press only plays.
AnimatedButtonEx* roundButton(int face, int id, ButtonDelegate* delegate) {
    AnimatedButtonEx* button = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(face, id, delegate);
    if (button) {
        button->id = id;
        button->delegate = delegate;
    }
    return button;
}

AnimatedButtonEx* rowTextButton(int stringIndex, const Children& inside, std::function<void()> press) {
    AnimatedButtonEx* button = BH::createTextButton(BH::LONG, stringIdOf(stringIndex), inside);
    // An empty press leaves the button without a handler, since calling an empty function would
    // throw.
    if (button && press) {
        button->addPressHandler([press = std::move(press)](Button*) { press(); });
    }
    return button;
}

} // namespace

SettingsController* SettingsController::allocAndAutorelease() {
    return autorelease(kaAlloc<SettingsController>());
}

SettingsController* SettingsController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    createSettingsView();
    setTransition(AppertureTransition::create(this));
    utility::weak<SettingsController> self(this);
    // The subscription holds the screen weakly, and dealloc ends it; neither keeps the screen
    // alive.
    languageHandle = sharedEventBus().subscribe<Events::LanguageChanged>([self](Events::LanguageChanged) {
        if (SettingsController* settings = self.get()) {
            // The event can reach this screen while its own language screen is open, and the
            // rebuild removes and replaces children; the screen must last until that is done.
            KaKeepAlive alive(settings);
            settings->createSettingsView();
        }
    });
    return this;
}

void SettingsController::dealloc() {
    // Ended before the base class takes the views apart, so a language change cannot start a
    // rebuild on a half-destroyed screen.
    languageHandle.unsubscribe();
    Pyx2View::dealloc();
}

void SettingsController::createSettingsView() {
    // The child views (the open language screen among them) stay; only the content is built again.
    if (content) {
        // Takes the old buttons with it. The toggle and button members are assigned again below
        // and must not be used in between.
        removeChild(content);
        content = nullptr;
    }
    content = BaseElement::create();
    content->setSize(Vector(width, height));
    addChild(content);
    setPivotQuadId(kScreenPivot);
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        content->addChild(background);
    }

    effectsToggle = soundToggle(kEffectsFace, EFFECTS, AUDIO_EFFECTS, this);
    musicToggle = soundToggle(kMusicFace, MUSIC, AUDIO_MUSIC, this);
    AnimatedButtonEx* achievements = roundButton(kAchievementsFace, ACHIEVEMENTS, this);
    achievementsButton = achievements;

    Children flag;
    // Without preferences, or when either picture is missing, the list stays empty and the
    // language button shows only its caption.
    if (Preferences* p = Preferences::instance) {
        Image* holder = Image::createWithQuad(kFlagHolder);
        Image* picture = Image::createWithQuad(
            LanguageController::getQuadForLanguage(p->getStringForKey(Preferences::PREFS_LOCALE)));
        if (holder && picture) {
            // The flag sits inside the socket's rim.
            const Vector socket = getQuadSize(kFlagHolder);
            // Fitted into 86 by 82 percent of the socket: a socket of 100 by 80 leaves the flag a
            // box of 86 by 65.6.
            picture->scaleToFitSize(Vector(socket.x * 0.86f, socket.y * 0.82f), false, true);
            picture->setAnchors(kRowCentre, kRowCentre);
            holder->addChild(picture);
            holder->setAnchors(kRowCentre, kRowCentre);
            // The button narrows its caption up to its other children's edges; the caption's outline reaches past
            // its box, so the socket claims a margin on either side.
            BaseElement* room = BaseElement::create();
            room->setSize(Vector(socket.x + 2 * kFlagMargin, socket.y));
            room->setPivotQuadId(kFlagHolder);
            room->addChild(holder);
            flag.push_back(room);
        }
    }
    utility::weak<SettingsController> self(this);
    // Makes the handler for one id. It holds the screen weakly and passes through onButtonPressed,
    // so these rows behave just like the buttons that use the delegate.
    auto pressed = [self](int id) {
        return [self, id] {
            if (SettingsController* s = self.get()) {
                s->onButtonPressed(id);
            }
        };
    };
    AnimatedButtonEx* language = rowTextButton(kLanguageText, flag, pressed(LANGUAGE));
    AnimatedButtonEx* progress = rowTextButton(kProgressText, {}, pressed(PROGRESS));
    // Needs nothing from this screen, so it captures nothing and bypasses onButtonPressed.
    AnimatedButtonEx* support = rowTextButton(kSupportText, {}, [] { PopupHelper::supportRequest(); });
    AnimatedButtonEx* about = roundButton(kAboutFace, ABOUT, this);
    aboutButton = about;

    // The gaps are measured between places in the artwork: from the right edge of one quad to the
    // left edge of the next, and below from a bottom edge to a top edge. Changing that layout
    // moves the rows without a change here.
    const float toggleGap = getRelativeQuadOffsetEx(kToggleGapFrom, VCENTER | RIGHT, kToggleGapTo, VCENTER | LEFT).x;
    const float rowGap = getRelativeQuadOffsetEx(kRowGapFrom, BOTTOM | HCENTER, kRowGapTo, TOP | HCENTER).y;
    HBox* toggles = EH::createHBox({effectsToggle, musicToggle}, toggleGap, -1);
    // The round buttons' zones are no wider than their faces: the corner row keeps the toggles' gap.
    HBox* corner = EH::createHBox({achievements, about}, toggleGap, -1);
    VBox* rows = EH::createVBox({toggles, progress, language, support, corner}, rowGap, -1);
    if (rows) {
        rows->setAnchors(kRowCentre, kRowCentre);
        content->addChild(rows);
    }

    // Created without a delegate; the press handler below does the closing, so this button never
    // reaches onButtonPressed.
    if (AnimatedButtonEx* close = Factory::backButtonForBidDelegate(-1, nullptr, kBackFace)) {
        close->addPressHandler([self](Button*) {
            if (SettingsController* s = self.get()) {
                s->deactivate();
            }
        });
        content->addChild(close);
    }
    // Back is taken in either case, but it closes the screen only while no busy overlay is up.
    setButtonHandler(KA_BUTTON_BACK, [self] {
        SettingsController* s = self.get();
        if (s && !Pyx2ProcessingSupervisor::instance()->overlay) {
            playClickSound();
            s->deactivate();
        }
        return true;
    });
    // An open progress screen is not part of the content just rebuilt, so it is asked to refresh
    // itself. getView gives null when it is not open.
    if (auto* progressScreen = static_cast<ProgressController*>(getView(PROGRESS_VIEW))) {
        progressScreen->refreshRequest = true;
    }
}

void SettingsController::deactivate() {
    // Posted before the closing is queued, so listeners hear of it while the screen still stands.
    // Without a parent the event goes out but nothing is queued.
    sharedEventBus().post(Events::SettingsWillClose{});
    if (View* parent = getParentView()) {
        parent->enqueueDeactivation(this);
    }
}

void SettingsController::onActivated() {
    // Requested before the base class activates the screen, so the flag is already set when the
    // children's turn comes.
    if (auto* progressScreen = static_cast<ProgressController*>(getView(PROGRESS_VIEW))) {
        progressScreen->refreshRequest = true;
    }
    Pyx2View::onActivated();
}

void SettingsController::onShowView(int viewId) {
    View* child = nullptr;
    switch (viewId) {
    case LANGUAGE_VIEW:
        child = LanguageController::allocAndAutorelease()->initWithParent(this);
        break;
    case PROGRESS_VIEW:
        child = ProgressController::allocAndAutorelease()->initWithParent(this);
        break;
    case ABOUT_VIEW:
        child = AboutController::allocAndAutorelease()->initWithParent(this);
        break;
    default:
        // An unknown id adds nothing.
        return;
    }
    // A child whose initialisation failed is null and is not added, so the settings simply stay in
    // front.
    if (child) {
        addViewWithID(child, viewId);
    }
}

void SettingsController::onChildDeactivated(int viewId) {
    // A closed child is deleted, not hidden, so it keeps no old texts or state for the next time
    // it is opened.
    if (viewId == LANGUAGE_VIEW || viewId == PROGRESS_VIEW || viewId == ABOUT_VIEW) {
        deleteView(viewId);
    }
}

void SettingsController::onButtonPressed(int buttonId) {
    // Keeps the screen valid to the end of the switch, whatever the called screens and services do
    // to it meanwhile.
    KaKeepAlive alive(this);
    SoundMgr* sound = SoundMgr::current();
    switch (buttonId) {
    case EFFECTS:
        if (sound) {
            // Changes only the sound manager's setting; the next rebuild of the content reads the
            // toggle's face back from it.
            sound->toggle(AUDIO_EFFECTS);
        }
        break;
    case MUSIC:
        if (sound) {
            sound->toggle(AUDIO_MUSIC);
        }
        break;
    case LANGUAGE:
        showView(LANGUAGE_VIEW);
        break;
    case PROGRESS:
        showView(PROGRESS_VIEW);
        break;
    case ABOUT:
        showView(ABOUT_VIEW);
        break;
    case ACHIEVEMENTS:
        // With a login the request goes to Game Center, whose achievements screen is drawn by the
        // presenter that installSettingsScreen registers. Without a login, or without a Game
        // Center object, the system is asked to open Game Center itself.
        if (GameCenter* gc = GameCenter::existingInstance(); gc && gc->isLoggedIn()) {
            GameCenter::showAchievementsView();
        } else {
            utility::openURL(KaString::createWithAscii("gamecenter:"));
        }
        break;
    default:
        break;
    }
}

void installSettingsScreen() {
    // The map becomes the parent and so receives the queued deactivation when the settings close.
    // This has to be installed before the map first asks for its settings screen.
    MapView::hooks.makeSettings = [](MapView* map) -> View* {
        return SettingsController::allocAndAutorelease()->initWithParent(map);
    };
    AchievementsView::install();
}
