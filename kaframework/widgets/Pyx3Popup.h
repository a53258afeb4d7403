#pragma once
// Pyx3Popup: the game's framed popup. A full-screen element that dims the screen, shows one content element inside a
// vertically tiled frame with rows of standard buttons under it and an optional close button on the frame's
// corner; it springs in while the dim fades in, and on hiding scales out, fades out and closes itself, calling its
// close handler. PopupBuilder, a plain value on the caller's stack, makes one from a title, a description, extra
// elements and button rows; the caller then shows it.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <functional>
#include <vector>

class KaString;
class Timeline;
class VBox;

class Pyx3Popup : public BaseElement {
public:
    // Quads of the popup atlas.
    static constexpr int kAtlas = 95;
    static constexpr int kBottomCap = quadId(kAtlas, 1);
    static constexpr int kCentreTile = quadId(kAtlas, 2);
    static constexpr int kInnerStrip = quadId(kAtlas, 3);
    static constexpr int kTopCap = quadId(kAtlas, 4);
    static constexpr int kCloseButtonPlace = quadId(kAtlas, 5);
    static constexpr int kContentPivot = quadId(kAtlas, 6);
    static constexpr int kSpacing = quadId(kAtlas, 7);
    static constexpr int kDecoration = quadId(88, 0);
    static constexpr int kCloseImage = quadId(91, 17);
    // Timelines of the frame.
    static constexpr int kShowTimeline = 0;
    static constexpr int kHideTimeline = 1;

    struct ButtonParameters {
        utility::shared<KaString> caption;
        BH::Setting setting = BH::LONG;
        std::function<void(Pyx3Popup*)> handler;
    };
    using Row = std::vector<ButtonParameters>;

    static Pyx3Popup* allocAndAutorelease();

    const char* className() const override { return "Pyx3Popup"; }
    void dealloc() override;

    // On top of the current screen, kept over the whole window as it changes size; frame springs in, dim fades in.
    virtual void show();
    // The frame around content of the height, placed by the content's pivot quad; null when atlas 95 is missing.
    virtual BaseElement* createFrame(float contentHeight, int contentPivotQuad);
    // Marked for removal, then the close handler.
    virtual void close();

    Pyx3Popup* init(BaseElement* content, const std::vector<Row>& rows, bool closeButton, bool decoration);
    using BaseElement::init;
    void addButtons(VBox* box, const Row& row);
    // No more touches reach the buttons; frame scales out and dim fades out, then close().
    void hide();
    // A touch shield over the whole window, kept so as the window changes size.
    void addShield();

    BaseElement* background = nullptr; // child
    BaseElement* frame = nullptr;      // child; null without its pictures
    std::function<void(Pyx3Popup*)> onClose;
    // Set by close(); a screen's popup stack drops a closed popup.
    bool closed = false;

private:
    void fadeBackground(RGBAColor from, RGBAColor to);
    // The dim, the decoration and the touch shields cover the whole window at its present size; the frame, centred
    // on the popup, stays in the window's middle.
    void fillWindow();

    BaseElement* dim = nullptr;                        // in the background
    BaseElement* decoration = nullptr;                 // in the background, or null
    std::vector<utility::shared<BaseElement>> shields; // children
};

struct PopupBuilder {
    utility::shared<KaString> title;
    utility::shared<KaString> description;
    std::vector<utility::shared<BaseElement>> elements;
    std::vector<Pyx3Popup::Row> rows;
    std::function<void(Pyx3Popup*)> onClose;
    bool closeButton = true;

    PopupBuilder& addElement(BaseElement* e);
    // A row of its own.
    PopupBuilder& addButton(const Pyx3Popup::ButtonParameters& parameters);
    PopupBuilder& addButtonRow(const Pyx3Popup::Row& row);
    // Autoreleased, not shown.
    Pyx3Popup* build();
};
