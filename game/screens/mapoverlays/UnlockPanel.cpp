/*
 * Builds the overlay shown for a locked pack and carries out the purchases made on it. create lays
 * out the star count and, with the store enabled, two price buttons, then schedules a per-frame
 * command that keeps the panel on the book. Both buttons end in unlock, which spends the stardust
 * and opens the packs in one batch, then posts the event, refreshes the book and calls hideBase
 * for the exit. The button handlers, the follower and the exit command hold the panel weakly and
 * check that it still exists.
 */
#include "game/screens/mapoverlays/UnlockPanel.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h" // Required for: the store popup, reached through the HUD's store hooks
#include "game/screens/root/GameServices.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <string>

namespace {

constexpr int kPanelCentre = HCENTER | VCENTER;
const RGBAColor kWhite(1, 1, 1, 1);
const RGBAColor kPriceColour(109 / 255.0f, 99 / 255.0f, 182 / 255.0f, 1);
// The store popup's stardust tab.
constexpr int kStardustTab = 1;

// The text comes either from s, with stringId at -1 as for the numbers, or from stringId, with s
// null as for the title.
KaF::TextElement* fitted(KaString* s, int stringId, int box, RGBAColor colour, int font = 85) {
    TextBuilder b(s);
    b.stringId = stringId;
    b.fitQuad = box;
    b.colour = colour;
    b.secondColour = colour;
    b.font = font;
    return b.build();
}

KaString* number(int n) {
    return KaString::createWithUtf8(std::to_string(n).c_str());
}

BaseElement* priceTag(int price) {
    Image* tag = Image::createWithQuad(UnlockPanel::kPriceTag);
    if (!tag) {
        return nullptr;
    }
    tag->addPivotChild(fitted(number(price), -1, UnlockPanel::kPriceBox, kPriceColour));
    tag->setPivotQuadId(UnlockPanel::kPriceTagPivot);
    return tag;
}

// Without a configuration or balance this gives nullPack, so callers read price and stars with no
// check of their own. The result is a copy and does not change with the configuration.
BalanceConfiguration::Pack balanceOf(int pack) {
    const Configuration* c = Configuration::instance();
    return c && c->balance ? c->balance->pack(static_cast<LevelPack>(pack)) : BalanceConfiguration::nullPack;
}

int allPacksPrice() {
    const Configuration* c = Configuration::instance();
    return c && c->balance ? c->balance->totalPrice : 0;
}

} // namespace

// A panel is returned even when the base cannot be built. It then has no content, base stays null
// and the command that follows the book is never scheduled.
UnlockPanel* UnlockPanel::create(int pack, Book* book, std::function<void()> done) {
    UnlockPanel* panel = kaAllocAndAutorelease<UnlockPanel>();
    panel->init();
    // As wide as the window at each of its sizes: the board stays in its middle.
    ScreenSizeMgr::follow(panel, [panel] { panel->width = FULLSCREEN.x; });
    panel->height = getQuadSize(kBase).y;
    panel->setAnchors(TOP | LEFT, -1);
    ScreenSizeMgr::attach(panel, TOP | LEFT);
    panel->setName(KaString::createWithAscii(kName));
    panel->pack = pack;
    panel->done = std::move(done);
    panel->book = book;
    const BalanceConfiguration::Pack p = balanceOf(pack);

    BaseElement* base = EH::createElement(kBase, {EH::createImage(kBackdrop, kBase, true, {})});
    if (!base) {
        return panel;
    }
    // The backdrop is the only element given to the base so far, hence child 0. Scaling it alone
    // makes it reach beyond the base while the base keeps the size that the layout below relies
    // on.
    if (BaseElement* backdrop = base->getChild(0)) {
        backdrop->setScale(3);
    }
    base->setAnchors(kPanelCentre);
    panel->addChild(base);
    panel->base = base;

    Image* plate = Image::createWithQuad(kStarsPlate);
    if (plate) {
        plate->addPivotChild(fitted(number(p.stars), -1, kStarsBox, kWhite, 84));
        // Placed inside the plate: an image's own parent anchor would put it at the screen's origin.
        if (Image* star = Image::createWithQuad(kStarIcon)) {
            star->setAnchors(TOP | LEFT, TOP | LEFT);
            plate->addPivotChild(star);
        }
    }
    // Plate and title become one block, sized to what it holds, because both branches below align
    // it by its centre.
    BaseElement* block =
        EH::createElement(kStarsPlate, {plate, fitted(nullptr, stringIdOf(kTitleText), kTitleBox, kWhite)});
    if (block) {
        block->setSizeToChildrenBounds();
        panel->starsBlock = block;
    }
    if (!GameServices::instance()->isStoreEnabled()) {
        if (block) {
            block->setAnchors(kPanelCentre);
            base->addChild(block);
        }
    } else {
        // With buttons present the block keeps the plate's designed place inside the base; without
        // the store it is simply centred.
        if (block) {
            base->addChild(block);
            PH::setPosition(block, kBase, kPanelCentre, kStarsPlate, kPanelCentre);
        }
        utility::weak<UnlockPanel> self(panel);
        struct Offer {
            int text;
            int price;
            int place;
            bool (UnlockPanel::*press)();
            BaseElement* UnlockPanel::*button;
        };
        // One row per button: text, price, place, the method a press calls and the field that
        // receives the button. The price here only labels the tag; a press looks it up again.
        for (const Offer& o :
             {Offer{kOnePackText, p.price, kOnePackPlace, &UnlockPanel::unlockThisPack, &UnlockPanel::onePackButton},
              Offer{kAllPacksText, allPacksPrice(), kAllPacksPlace, &UnlockPanel::unlockAllPacks,
                    &UnlockPanel::allPacksButton}}) {
            AnimatedButtonEx* button = BH::createTextButton(BH::LONG, stringIdOf(o.text), {priceTag(o.price)});
            if (!button) {
                continue;
            }
            button->setPivotQuadId(o.place);
            button->setAnchors(kPanelCentre);
            // The method pointer is copied into the handler because o is gone once the loop ends,
            // long before a press.
            button->addPressHandler([self, press = o.press](Button*) {
                if (UnlockPanel* s = self.get()) {
                    (s->*press)();
                }
            });
            base->addPivotChild(button);
            panel->*o.button = button;
        }
    }

    // Every frame: on the book, except that it stops at the screen's left edge once the book moves past it. Down the
    // page as the design places it: the page is as tall as the map lets content grow and stands on the window's
    // foot, so in a taller window the panel goes down with the page instead of climbing over its title.
    utility::weak<UnlockPanel> follower(panel);
    panel->scheduleCommand(
        0,
        [follower] {
            UnlockPanel* s = follower.get();
            // The book is held weakly too: when it is gone the panel stays at its last position.
            Book* b = s ? s->book.get() : nullptr;
            if (!s || !b) {
                return;
            }
            float x = b->drawX;
            // With SCREEN_OFFSET.x at 20 the left edge is -20. A book drawn at -50 with the panel
            // drawn at -20 keeps x at -20; a book at 0 gives x = 0.
            if (b->drawX < -SCREEN_OFFSET.x && s->drawX > b->drawX) {
                x = -SCREEN_OFFSET.x;
            }
            s->x = x;
            const float page = ScreenLayout::tallestContent();
            // The panel takes 40% of the page's spare height above it. With the window's top at 0,
            // a window height of 1000, a page of 800 and a base of 300, the page starts at 200 and
            // y is 200 + 500 * 0.4 = 400.
            s->y = ScreenLayout::windowTopLeft().y + FULLSCREEN.y - page + (page - getQuadSize(kBase).y) * 0.4f;
        },
        true);
    return panel;
}

bool UnlockPanel::unlockThisPack() {
    return unlock(balanceOf(pack).price, "pack", "levelpack", false);
}

bool UnlockPanel::unlockAllPacks() {
    return unlock(allPacksPrice(), "unlock_all", "unlockall", true);
}

// True only when the stardust was spent, the packs were opened and the exit has begun. source
// labels the spending and the store request, type labels the purchase event.
bool UnlockPanel::unlock(int price, const char* source, const char* type, bool all) {
    // The store hook, the event and the book's update run code outside this class, and the panel
    // must still exist when its members are read after them.
    KaKeepAlive alive(this);
    if (!DustHelper::canSpendDust(price, source)) {
        if (MapHud::storeHooks.showStore) {
            MapHud::storeHooks.showStore(kStardustTab, "dustlack");
        }
        return false;
    }
    // The stardust spent and the packs opened reach the file in one write, so a kill cannot keep one without the
    // other.
    bool spent = false;
    SecureProps::batchUpdate([&] {
        // Success is judged by the balance itself: with 500 before and a price of 120 the record
        // must read 380 afterwards. With another value the lambda leaves before a pack is touched.
        const int before = SecureProps::SS_STARDUST.get();
        DustHelper::spendDust(price, source);
        if (SecureProps::SS_STARDUST.get() != before - price) {
            return;
        }
        spent = true;
        if (all) {
            // Only locked packs change, so a pack with any other status keeps it.
            for (LevelPack p : allLevelPacks()) {
                if (StateHelper::getPackStatus(p) == StateHelper::PACK_LOCKED) {
                    StateHelper::setPackStatus(p, StateHelper::PACK_UNLOCKED);
                }
            }
        } else {
            StateHelper::setPackStatus(pack, StateHelper::PACK_UNLOCKED);
        }
    });
    if (!spent) {
        KaLog::error("Unlock panel: the stardust for \"%s\" could not be spent (the record is read-only or was "
                     "reset); nothing is unlocked",
                     source);
        return false;
    }
    // Posted after the batch has ended, so listeners that read the state find the new balance and
    // the opened packs.
    Events::SoftPurchase event;
    event.value = 1;
    event.price = price;
    event.type.reset(KaString::createWithAscii(type));
    sharedEventBus().post(event);
    hideBase(base);
    // currentPack is set first because updatePack takes no argument. After buying all packs the
    // book still shows the pack this panel belongs to.
    if (Book* b = book.get()) {
        b->currentPack = pack;
        b->updatePack();
    }
    playSound(kUnlockSound);
    // Comes after the batch so that the sync starts from the new state; without an accessor the
    // unlock stays local.
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->syncProgressWithCloud();
    }
    return true;
}

// fading may be null: the fade is then skipped, but the wait, the callback and the removal still
// take place.
void UnlockPanel::hideBase(BaseElement* fading) {
    // The panel stays in the tree for kExitTime more, and the map must not find it as the active
    // one by kName during that time.
    setName(KaString::createWithAscii(""));
    if (fading) {
        // Clears this one bit and keeps the other flags. A second press during the fade would
        // otherwise start another purchase.
        fading->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
        Timeline* fade = Timeline::createWithMaxKeyFrames(2);
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 0, 0));
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 0, kExitTime));
        fading->addTimelinewithID(fade, 0);
        fading->playTimeline(0);
    }
    utility::weak<UnlockPanel> self(this);
    // The delay equals the fade's length, so the panel is removed when its alpha reaches 0.
    scheduleCommand(kExitTime, [self] {
        UnlockPanel* s = self.get();
        if (!s) {
            return;
        }
        // done may drop the last reference to the panel, which still has to be written to
        // afterwards.
        KaKeepAlive keep(s);
        if (s->done) {
            s->done();
        }
        s->markedForRemoval = true;
    });
}
