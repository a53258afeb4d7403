#pragma once
// Image: the element that draws one quad of a texture atlas, or the whole texture. Pictures are addressed by
// quad id (quadId in QuadHelpers.h; -1 the whole texture). The texture is retained for the image's life.

#include "kaframework/visual/BaseElement.h"

class Texture2D;

class Image : public BaseElement {
public:
    // An image of the quad's texture showing that quad; null, with an error line, when the resource is not
    // loaded.
    static Image* createWithQuad(int quadId);
    // An image on the texture; null for a null texture.
    static Image* create(Texture2D* t);
    // The loaded texture of the quad's resource; null (logged) when it is not loaded.
    static Texture2D* textureOfQuad(int quadId);
    // Allocated and autoreleased, not initialised: the caller runs initWithTexture.
    static Image* allocAndAutorelease();

    void dealloc() override;
    const char* className() const override { return "Image"; }
    void draw() override;
    void collectPictures(std::vector<Texture2D*>& into) override;
    bool handleAction(ActionData* data) override;
    int getPivotQuadId() override;
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;

    // Quad 0 of an atlas, else the whole texture. Null (with an error line) without a texture.
    virtual Image* initWithTexture(Texture2D* t);
    virtual void setDrawFullImage();
    // Keeps the low 16 bits; the size follows the quad unless the uncut size is kept.
    virtual void setDrawQuad(int quad);
    // The element takes the texture's uncut size and draws each quad at its offset inside it.
    virtual void doRestoreCutTransparency();
    virtual void drawQuad(int quad);

    Texture2D* texture = nullptr;
    bool restoreCutTransparency = false;
    bool useMaskShader = false;
    int quadToDraw = -1;

protected:
    bool hasQuad(int quad) const;
    // The common part of the creators: alloc, initialise on the texture (release on failure), autorelease.
    template <class T, class Init>
    static T* createOn(Texture2D* t, Init init) {
        T* e = kaAlloc<T>();
        if (!init(e, t)) {
            release(e);
            return nullptr;
        }
        return autorelease(e);
    }
    template <class T>
    static T* createOn(Texture2D* t) {
        return createOn<T>(t, [](T* e, Texture2D* texture) { return e->initWithTexture(texture) != nullptr; });
    }
    // The same on the texture of the quad's resource, showing the quad; null (logged) when it is not loaded.
    template <class T, class Init>
    static T* createOnQuad(int quadId, Init init) {
        Texture2D* t = textureOfQuad(quadId);
        T* e = t ? createOn<T>(t, init) : nullptr;
        if (e) {
            e->setDrawQuad(quadId & 0xffff);
        }
        return e;
    }
};

// A symmetric picture built from its left half: the quad and a mirrored copy side by side. Null when the quad's
// resource is not loaded.
BaseElement* createFullElementWithLeftPart(int quadId);
