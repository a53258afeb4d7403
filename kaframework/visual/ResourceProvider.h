#pragma once
// The resources the element tree reads by catalogue id: the textures of image resources and the roots of
// element-tree resources. The visual layer never sees the application: the resource manager installs itself
// here at start-up; tests install a small catalogue of their own. Main thread only.

class BaseElement;
class Texture2D;

class ResourceProvider {
public:
    virtual ~ResourceProvider() = default;
    // The loaded texture of an image resource (its value tag holds the id), or null when not loaded.
    virtual Texture2D* getTextureResource(int resourceId) = 0;
    // The loaded root of an element-tree resource, or null. Users copy it before use.
    virtual BaseElement* getElementResource(int resourceId) = 0;

    // Not owned; null removes it.
    static void install(ResourceProvider* provider);
    static ResourceProvider* installed();
};

// The texture of an image resource; null, with an error line naming the id, when it is not loaded.
Texture2D* textureOfResource(int resourceId);
// The root of an element-tree resource; null, with an error line, when it is not loaded.
BaseElement* elementTreeOfResource(int resourceId);
