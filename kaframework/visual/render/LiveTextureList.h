#pragma once
// LiveTextureList: every live texture in one process-wide list, so that all of them can be rebuilt after the GL
// context is recreated. Guarded, as the loading thread links the textures it makes; the list does not retain them
// (a texture unlinks itself when it is freed). Texture2D's live-list operations forward here.

#include <cstddef>
#include <vector>

class Texture2D;

class LiveTextureList {
public:
    // Appends at the tail, once.
    static void link(Texture2D* texture);
    // Removes the texture; safe when it is not linked.
    static void unlink(Texture2D* texture);
    static bool contains(const Texture2D* texture);
    static int count();
    // A copy of the list, each texture as it stood (tests and diagnostics; the pointers are not retained).
    static std::vector<Texture2D*> textures();
    // The context rebuild's first step: every live texture marked not uploaded (names died with the old context,
    // nothing is deleted) and the rebind cursor put on the head.
    static void markAllNotUploaded();
    // One step of the rebuild: rebind() of the texture at the cursor, cursor on to the next; answers whether a
    // texture is left for a later step.
    static bool rebindNext();
    // Texture2D::parkIdlePixels, under the lock (a texture freed meanwhile waits for it to end). The waiting
    // textures sit in a queue in the order they began to wait, each with the parking clock's reading then; the
    // clock advances by dt, so only the queue's head can be due and the pass stops at the first that is not.
    static size_t parkIdlePixels(float dt, float afterSeconds);
    // Puts a linked texture that now waits (parkable, owned pixels, no upload) at the queue's tail, or takes one
    // that no longer waits out of it; a texture already waiting keeps its place.
    static void reviewParking(Texture2D* texture);

private:
    // Parkable, linked, with owned pixels and no upload.
    static bool waitsUndrawn(const Texture2D* texture);
    // Under the lock.
    static void enqueueIdle(Texture2D* texture);
    static void dequeueIdle(Texture2D* texture);
};
