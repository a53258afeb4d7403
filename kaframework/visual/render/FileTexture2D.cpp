#include "kaframework/visual/render/FileTexture2D.h"

#include "kaframework/ios/KaString.h"

FileTexture2D* FileTexture2D::allocAndAutorelease() {
    return kaAllocAndAutorelease<FileTexture2D>();
}

Texture2D* FileTexture2D::initWithPath(KaString* filePath, bool upload, Texture2DPixelFormat format) {
    retainInto(path, filePath);
    Texture2D::initWithPath(filePath, upload, format);
    // Callers make pictures from files they were given: a file that did not decode is no picture at all.
    if (width == 0 || height == 0) {
        return nullptr;
    }
    linkToLiveList();
    return this;
}

void FileTexture2D::rebind() {
    bindWithPath(path, false);
}

void FileTexture2D::dealloc() {
    // Off the list first: a rebind running on another thread must never see the path released.
    unlinkFromLiveList();
    releaseAndNull(path);
    Texture2D::dealloc();
}
