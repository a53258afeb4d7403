#pragma once
// Text: the older text element API on top of KaF::TextElement: one string in one font resource, alignment as
// anchor bits, an optional wrapping width, a maximum height and the calls that make a label fit a box. It always
// lays out with the simple engine.

#include "kaframework/visual/text/TextElement.h"

#include <functional>

class KaString;

// A property as a getter and a setter bound to one element (the element factory sets properties through them).
template <class T>
struct TextProperty {
    std::function<T()> get;
    std::function<void(T)> set;
};

class XMLNode;

class Text : public KaF::TextElement {
public:
    // A "Text" node of an element description: font, alignment, localised string, width and height from its
    // attributes. Autoreleased; the element factory calls it through the maker that installElementMaker sets.
    static BaseElement* createFromElementNode(XMLNode* node);
    static void installElementMaker();

    // Count 1, not autoreleased, properties bound; no string, no font.
    static Text* alloc();
    static Text* createWithFontandString(int fontResourceId, KaString* string);

    ~Text() override;
    const char* className() const override { return "Text"; }

    virtual Text* initWithFont(KaF::Font* font);
    // An unknown font resource gives an element that lays out nothing.
    virtual Text* initWithFontandString(int fontResourceId, KaString* string);
    virtual Text* initWithFontStringAlignandWidth(int fontResourceId, KaString* string, int alignment, float width);
    // width -1: no wrapping width.
    virtual void setStringandWidth(KaString* string, float width);
    virtual void setString(KaString* string);
    virtual KaString* getString();
    // HCENTER gives centred lines, else RIGHT right ones, else left ones; takes effect at the next string or fit.
    virtual void setAlignment(int alignment);
    // Lays out now and marks for layout again.
    virtual void formatText();
    virtual void scaleToFitWidth(float width);
    virtual void scaleToFitRect(Vector size);
    virtual void scaleToFitRect2(Vector size, int);
    virtual void multilineScaleToFitRect(Vector size);
    virtual void multilineScaleToFitRect(Vector size, float);
    virtual float getRealWidth();
    virtual float getRealHeight();

    int getAlignment() const { return alignment; }
    KaF::Font* getFont() const { return font.get(); }
    // The text is drawn in the new font from now on.
    void setFont(KaF::Font* newFont);
    void setMaxHeight(float height);
    float getMaxHeight() const { return boundingBox.y; }

    TextProperty<int> alignmentProperty;
    TextProperty<KaString*> stringProperty;
    TextProperty<KaF::Font*> fontProperty;
    TextProperty<float> maxHeightProperty;

    KaString* string = nullptr;
    utility::shared<KaF::Font> font;
    KaF::TextAttribute attribute;
    int alignment = 0;

private:
    Text* initCommon();
    void fitTo(Vector box, bool wrap);
};
