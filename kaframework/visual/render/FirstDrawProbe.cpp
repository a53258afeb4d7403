#include "kaframework/visual/render/FirstDrawProbe.h"

#include "kaframework/ios/KaObject.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace {

FirstDrawProbe* alive = nullptr;

} // namespace

FirstDrawProbe::FirstDrawProbe() {
    if (alive) {
        // Only the outer probe records; this one stays empty.
        return;
    }
    flushHeldTexturedQuads();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    const uint8_t blank[4] = {0, 0, 0, 0};
    standInName_ = Texture2D::freshTextureName();
    glBindTexture(GL_TEXTURE_2D, standInName_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blank);
    target_ = Texture2D::freshTextureName();
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blank);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    alive = this;
}

FirstDrawProbe::~FirstDrawProbe() {
    if (alive != this) {
        return;
    }
    // What the probe's draws held back goes to the scratch target, under the stand-in's name, before both go.
    flushHeldTexturedQuads();
    alive = nullptr;
    for (Texture2D* t : recorded_) {
        if (t->name == standInName_) {
            t->name = kTextureNotUploaded;
        }
        release(t);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
    glDeleteFramebuffers(1, &framebuffer_);
    const GLuint names[2] = {standInName_, target_};
    glDeleteTextures(2, names);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool FirstDrawProbe::standIn(Texture2D* texture) {
    if (!alive || !texture || texture->isUploaded()) {
        return false;
    }
    // Only a picture to decode or send: a render target made by the draw gets its storage as always.
    const Texture2D* source = texture->sharedPage() ? texture->sharedPage() : texture;
    if (!source->pixels && !source->parked) {
        return false;
    }
    std::vector<Texture2D*>& recorded = alive->recorded_;
    if (std::find(recorded.begin(), recorded.end(), texture) == recorded.end()) {
        retain(texture);
        recorded.push_back(texture);
    }
    texture->name = alive->standInName_;
    return true;
}
