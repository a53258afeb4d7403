#pragma once
// FirstDrawProbe: learns which pictures a screen's first frame draws, by drawing it once while the probe lives
// (main thread, one probe at a time). A draw that meets a picture not uploaded yet (one with pixels to send or a
// file to decode again) records it and draws a blank stand-in instead; everything goes into a scratch target of one
// pixel, so nothing shows.
// The end of the probe gives the recorded textures back their "not uploaded" mark. The recorded textures are
// retained while the probe lives.

#include <vector>

class Texture2D;

class FirstDrawProbe {
public:
    FirstDrawProbe();
    ~FirstDrawProbe();
    FirstDrawProbe(const FirstDrawProbe&) = delete;
    FirstDrawProbe& operator=(const FirstDrawProbe&) = delete;

    // The textures met not uploaded, each once, in the order they were met (an image drawn from a shared page is
    // listed, and the page after it when the page is not uploaded either).
    const std::vector<Texture2D*>& recorded() const { return recorded_; }

    // Texture2D's upload asks first: with a probe alive and a picture not uploaded, the texture is recorded and
    // drawn as the blank stand-in, and the answer is true (nothing is decoded or uploaded).
    static bool standIn(Texture2D* texture);

private:
    std::vector<Texture2D*> recorded_;
    unsigned standInName_ = 0;
    unsigned framebuffer_ = 0;
    unsigned target_ = 0;
    int savedFramebuffer_ = 0;
};
