/*
 * Joins two bases into one drawable: BaseElement gives the place in the tree,
 * ImageMultiDrawerQuads the texture and the entries. The create methods allocate, run the shared
 * init and hand back an autoreleased object.
 */
#include "kaframework/visual/ImageMultiDrawer.h"
#include "kaframework/visual/render/Texture2D.h"

ImageMultiDrawer* ImageMultiDrawer::createWithTextureandCapacity(Texture2D* t, int n) {
    return autorelease(kaAlloc<ImageMultiDrawer>()->initWithTextureandCapacity(t, n));
}

ImageMultiDrawerWithColors* ImageMultiDrawerWithColors::createWithTextureandCapacity(Texture2D* t, int n) {
    auto* drawer = kaAlloc<ImageMultiDrawerWithColors>();
    drawer->initWithTextureandCapacity(t, n);
    return autorelease(drawer);
}

ImageMultiDrawer* ImageMultiDrawer::initWithTextureandCapacity(Texture2D* t, int n) {
    BaseElement::init();
    ImageMultiDrawerQuads::initWithTextureandCapacity(t, n);
    return this;
}

void ImageMultiDrawer::draw() {
    preDraw();
    drawContent();
    postDraw();
}

void ImageMultiDrawer::collectPictures(std::vector<Texture2D*>& into) {
    // The texture of the entries goes in first; the base call then adds the children's pictures.
    addPicture(into, texture);
    BaseElement::collectPictures(into);
}

void ImageMultiDrawer::dealloc() {
    // The quads' destructor releases the texture; done here so it goes before the element's own teardown.
    releaseAndNull(texture);
    BaseElement::dealloc();
}
