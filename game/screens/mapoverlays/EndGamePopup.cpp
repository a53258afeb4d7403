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

// A piece of the atlas put on a place of its parent's quad; a fresh image is anchored to nothing and would be
// drawn at the screen's corner.
Image* pieceAt(int quad, int place) {
    Image* piece = Image::createWithQuad(quad);
    if (piece) {
        piece->setAnchors(TOP | LEFT, TOP | LEFT);
        piece->setPivotQuadId(place);
    }
    return piece;
}

} // namespace

EndGamePopup* EndGamePopup::show(bool allStars, bool socialAllowed, int collected, int total) {
    VBox* box = VBox::allocAndAutorelease()->initWithOffsetAlignWidth(0, HCENTER, 0);
    box->setAnchors(kEndCentre);
    // The header: a row of stars over the ribbon.
    if (Image* header = Image::createWithQuad(q(23))) {
        for (int place : {29, 28, 27, 25, 24}) {
            header->addPivotChild(pieceAt(q(30), q(place)));
        }
        header->addPivotChild(pieceAt(q(31), q(31)));
        box->addChild(header);
    }
    // Dark: the default caption colour is too pale on the cream board.
    const RGBAColor titleColour(86 / 255.0f, 46 / 255.0f, 20 / 255.0f, 1);
    box->addChild(endText(nullptr, allStars ? kTitleAll : kTitleSome, q(22), &titleColour));
    const RGBAColor textColour(157 / 255.0f, 26 / 255.0f, 4 / 255.0f, 1);
    box->addChild(endText(nullptr, allStars ? kTextAll : kTextSome, q(21), &textColour));
    if (!allStars) {
        const std::string count = std::to_string(collected) + "/" + std::to_string(total);
        if (Image* counter = Image::createWithQuad(q(18))) {
            counter->addPivotChild(pieceAt(q(19), q(19)));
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
            int icon;
            void (*open)();
            BaseElement* EndGamePopup::*button;
        };
        for (const Link& l : {Link{q(13), &EndGamePopup::openSocialPage, &EndGamePopup::pageButton},
                              Link{q(12), &EndGamePopup::openSocialAccount, &EndGamePopup::accountButton}}) {
            // The atlas's own icons (a share arrow, a speech bubble), sized to sit inside the medium face.
            Image* icon = Image::createWithQuad(l.icon);
            if (icon) {
                // Pivot on the face itself: centred on it (the icon's own place is in another atlas).
                icon->setPivotQuadId(BH::MEDIUM.frameQuad);
            }
            AnimatedButtonEx* button = BH::createButton(BH::MEDIUM, icon);
            if (button) {
                button->addPressHandler([open = l.open](Button*) { open(); });
                row->addChild(button);
                popup->*l.button = button;
            }
        }
        // The buttons hang from the row's top by their centres: room for their upper halves under the text.
        BaseElement* gap = BaseElement::create();
        gap->setSize(Vector(0, getQuadSize(BH::MEDIUM.frameQuad).y / 2));
        box->addChild(gap);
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
