/*
 * Builds a popup listing the pack achievements and lends it to the Game Center service as its
 * achievements screen. Each row merges the locally stored percent with the values Game Center
 * holds, at the moment the popup is built; an open popup does not follow later changes. install
 * registers a presenter whose answer tells the service whether the popup really came up, and
 * closing the popup reports the service's number back to it.
 */
#include "game/screens/settings/AchievementsView.h"

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "game/screens/map/MapResourcePack.h" // Required for: the books' titles
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace AchievementsView {
namespace {

using KaNative::GameKit::ScreenKind;

// The Game Center screen's page of achievements.
constexpr int kAchievementsPage = 1;
// Row layout, left to right: the icon column, a gap, the title, a gap and the percent column. The
// title gets whatever width the others leave.
constexpr float kRowHeight = 84;
constexpr float kIconSide = 72;
constexpr float kPercentWidth = 120;
constexpr float kGap = 12;
const RGBAColor kNameColour(175 / 255.0f, 73 / 255.0f, 56 / 255.0f, 1);
const RGBAColor kOpenColour(120 / 255.0f, 96 / 255.0f, 80 / 255.0f, 1);
const RGBAColor kEarnedColour(60 / 255.0f, 150 / 255.0f, 40 / 255.0f, 1);

// Takes an index into the strings resource, not a finished string id; the pack titles in row are
// already ids and skip this step.
KaString* localised(int index) {
    return KaF::TextServices::current().getString(stringIdOf(index));
}

// The higher of the local percent and what Game Center holds for the achievement.
double percentOf(const Achievement* a) {
    // The sources can disagree, so the highest wins: 40 stored locally, 60 held and 55 cached
    // gives 60. The identifier must not be null; show checks it first.
    double percent = AchievementPreferences::getAchievementPercent(a->identifier);
    if (GameCenter* gc = GameCenter::existingInstance()) {
        const std::string id = a->identifier->getUtf8();
        // Either dictionary may be absent, and an entry in this one may be null; such a source
        // simply adds nothing.
        if (const auto& held = gc->achievementsDictionary(); held) {
            if (auto it = held->find(id); it != held->end() && it->second) {
                percent = std::max(percent, it->second->percentComplete);
            }
        }
        if (const auto& cached = gc->cachedAchievementsDictionary(); cached) {
            if (auto it = cached->find(id); it != cached->end()) {
                percent = std::max(percent, it->second);
            }
        }
    }
    // Keeps a value outside the range from showing as less than 0 or more than 100 percent.
    return std::clamp(percent, 0.0, 100.0);
}

KaString* percentText(double percent) {
    // Rounded down, so 99.9 reads 99. The text reaches 100 exactly when the row takes the earned
    // colour.
    const std::string number = std::to_string(static_cast<int>(std::floor(percent)));
    KaString* format = localised(kPercentText);
    std::string text = format ? format->getUtf8() : std::string("%1%");
    // Only the number's mark is replaced, so "%1%" with 45 becomes "45%". A text without the mark
    // is shown unchanged.
    if (const size_t mark = text.find("%1"); mark != std::string::npos) {
        text.replace(mark, 2, number);
    }
    return KaString::createWithUtf8(text.c_str());
}

BaseElement* row(const Achievement* a, int titleString, float width) {
    BaseElement* line = BaseElement::create();
    line->setSize(Vector(width, kRowHeight));
    if (Image* icon = Image::createWithQuad(a->iconQuad)) {
        const float side = std::max(icon->width, icon->height);
        if (side > 0) {
            // Shrinks only: a longer side of 144 gives 0.5, while an icon of 50 keeps scale 1.
            icon->setScale(std::min(1.0f, kIconSide / side));
        }
        icon->setAnchors(LEFT | VCENTER, LEFT | VCENTER);
        // Centres the unscaled box on the 72 wide column, so a larger icon gets a negative x: a
        // width of 100 gives (72 - 100) / 2 = -14.
        icon->x = (kIconSide - icon->width) / 2;
        line->addChild(icon);
    }
    const double percent = percentOf(a);
    TextBuilder name(titleString >= 0 ? KaF::TextServices::current().getString(titleString)
                                      : KaString::createWithAscii(""));
    // In a row 600 wide this leaves 600 - 72 - 120 - 24 = 384. The title then runs from 84 to 468
    // and stops one gap short of the percent column at 480.
    name.boxSize = Vector(width - kIconSide - kPercentWidth - 2 * kGap, kRowHeight);
    name.align = LEFT;
    name.minScale = 0.5f;
    name.colour = kNameColour;
    if (KaF::TextElement* text = name.build()) {
        text->setAnchors(LEFT | VCENTER, LEFT | VCENTER);
        text->x = kIconSide + kGap;
        line->addChild(text);
    }
    TextBuilder share(percentText(percent));
    share.boxSize = Vector(kPercentWidth, kRowHeight);
    share.align = RIGHT;
    share.minScale = 0.5f;
    share.highlighted = true;
    share.colour = percent >= 100.0 ? kEarnedColour : kOpenColour;
    if (KaF::TextElement* text = share.build()) {
        text->setAnchors(RIGHT | VCENTER, RIGHT | VCENTER);
        line->addChild(text);
    }
    return line;
}

} // namespace

Pyx3Popup* show(int finishedNumber) {
    PopupBuilder b;
    b.title = localised(KaNative::ApplicationFunctionality::GAME_CENTER_TITLE);
    const float width = getQuadSize(Pyx3Popup::kContentPivot).x;
    for (LevelPack pack : allLevelPacks()) {
        const Achievement* a = Achievement::forPack(pack);
        // Packs without an achievement or an identifier get no row.
        if (!a || !a->identifier) {
            continue;
        }
        const MapResourcePack* book = MapResourceManager::resourcePack(pack);
        // A pack without a book still gets its row, with an empty title.
        b.addElement(row(a, book ? book->titleString : -1, width));
    }
    if (finishedNumber >= 0) {
        // The number is captured by value, because the popup is closed long after show has
        // returned.
        b.onClose = [finishedNumber](Pyx3Popup*) {
            KaNative::GameKit::Service::shared().finishPresented(finishedNumber);
        };
    }
    Pyx3Popup* popup = b.build();
    if (!popup) {
        return nullptr;
    }
    popup->show();
    // No screen to stand on (nothing shown yet): nobody sees it, and it goes with the pool.
    return popup->parent.get() ? popup : nullptr;
}

void install() {
    KaNative::GameKit::Service::shared().setScreenPresenter(
        [](const KaNative::GameKit::ViewController& screen, int number) {
            const bool achievements = screen.kind == ScreenKind::Achievements ||
                                      (screen.kind == ScreenKind::GameCenter && screen.viewState == kAchievementsPage);
            // The popup is built only for an achievements screen. False, also when no popup could
            // be shown, tells the service that nothing was presented.
            return achievements && show(number) != nullptr;
        });
}

} // namespace AchievementsView
