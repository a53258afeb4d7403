#pragma once
// FileTexture2D: a texture loaded from a file outside the catalogue that keeps its path (retained), so that it reads
// the file again when the GL context is rebuilt.

#include "kaframework/visual/render/Texture2D.h"

class FileTexture2D : public Texture2D {
public:
    // Zeroed storage, count 1, owning its pixels, autoreleased; the caller then calls initWithPath.
    static FileTexture2D* allocAndAutorelease();

    void dealloc() override;
    const char* className() const override { return "FileTexture2D"; }
    // Null when the file cannot be read or decoded (the autoreleased object is then simply dropped);
    // otherwise the texture, linked into the live list.
    Texture2D* initWithPath(KaString* path, bool upload, Texture2DPixelFormat format) override;
    // Reads and decodes the file again; the next draw uploads it.
    void rebind() override;

    KaString* path = nullptr;
};
