#include "game/screens/mapoverlays/EndGamePopup.h"

#include "game/screens/popups/PopupHelper.h" // Required for: CommonURLs
#include "kaframework/core/Strings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <string>

namespace {

constexpr int kEndCentre = HCENTER | VCENTER;

constexpr int q(int index) {
    return quadId(EndGamePopup::kAtlas, index);
}

KaF::TextElement* endText(KaString* s, int stringIndex, int box, const RGBAColor* colour) {
    TextBuilder b(s);
    if (stringIndex >= 0) {
        b.stringId = stringIdOf(stringIndex);
    }
    b.fitQuad = box;
    if (colour) {
        b.colour = *colour;
    }
    return b.build();
}

} // namespace

EndGamePopup* EndGamePopup::show(bool allStars, bool socialAllowed, int collected, int total) {
    VBox* box = VBox::allocAndAutorelease()->initWithOffsetAlignWidth(0, HCENTER, 0);
    box->setAnchors(kEndCentre);
    // The header: a row of stars over the ribbon.
    if (Image* header = Image::createWithQuad(q(23))) {
        for (int place : {29, 28, 27, 25, 24}) {
            if (Image* star = Image::createWithQuad(q(30))) {
                star->setPivotQuadId(q(place));
                header->addPivotChild(star);
            }
        }
        header->addPivotChild(Image::createWithQuad(q(31)));
        box->addChild(header);
    }
    box->addChild(endText(nullptr, allStars ? kTitleAll : kTitleSome, q(22), nullptr));
    const RGBAColor textColour(157 / 255.0f, 26 / 255.0f, 4 / 255.0f, 1);
    box->addChild(endText(nullptr, allStars ? kTextAll : kTextSome, q(21), &textColour));
    if (!allStars) {
        const std::string count = std::to_string(collected) + "/" + std::to_string(total);
        if (Image* counter = Image::createWithQuad(q(18))) {
            counter->addPivotChild(Image::createWithQuad(q(19)));
            counter->addPivotChild(endText(KaString::createWithUtf8(count.c_str()), -1, q(20), nullptr));
            box->addChild(counter);
        }
    }
    EndGamePopup* popup = kaAllocAndAutorelease<EndGamePopup>();
    if (socialAllowed) {
        const RGBAColor socialColour(238 / 255.0f, 99 / 255.0f, 35 / 255.0f, 1);
        box->addChild(endText(nullptr, kSocialText, q(14), &socialColour));
        HBox* row = HBox::allocAndAutorelease()->initWithOffsetAlignHeight(
            getRelativeQuadOffsetEx(q(11), VCENTER | RIGHT, q(10), VCENTER | LEFT).x, VCENTER, 0);
        struct Link {
            int face;
            int box;
            void (*open)();
            BaseElement* EndGamePopup::*button;
        };
        for (const Link& l :
             {Link{quadId(91, 10), q(13), &EndGamePopup::openSocialPage, &EndGamePopup::pageButton},
              Link{quadId(91, 9), q(12), &EndGamePopup::openSocialAccount, &EndGamePopup::accountButton}}) {
            // The round icon fitted inside the medium face.
            Image* icon = Image::createWithQuad(l.face);
            if (icon) {
                icon->scaleToFitSize(getQuadSize(l.box), true, true);
            }
            AnimatedButtonEx* button = BH::createButton(BH::MEDIUM, icon);
            if (button) {
                button->addPressHandler([open = l.open](Button*) { open(); });
                row->addChild(button);
                popup->*l.button = button;
            }
        }
        box->addChild(row);
    }
    box->setSizeToChildrenBounds();
    popup->init(box, {}, true, false);
    popup->Pyx3Popup::show();
    return popup;
}

BaseElement* EndGamePopup::createFrame(float contentHeight, int contentPivotQuad) {
    BaseElement* standard = Pyx3Popup::createFrame(contentHeight, contentPivotQuad);
    if (!standard) {
        return nullptr;
    }
    standard->setAnchors(kEndCentre);
    BaseElement* holder = BaseElement::create();
    holder->setSize(Vector(standard->width, standard->height));
    holder->setAnchors(kEndCentre);
    holder->setPivotQuadId(q(7));
    holder->addPivotChild(EH::createImage(q(6), q(5), true, {}));
    for (int place : {3, 2, 1, 0}) {
        holder->addPivotChild(EH::createImage(q(4), q(place), true, {}));
    }
    holder->addChild(standard);
    holder->setPivotQuadId(standard->getPivotQuadId());
    return holder;
}

void EndGamePopup::openSocialPage() {
    utility::openURL(KaString::createWithAscii(CommonURLs::SOCIAL_PAGE));
}

void EndGamePopup::openSocialAccount() {
    utility::openURL(KaString::createWithAscii(CommonURLs::SOCIAL_ACCOUNT));
}
