#pragma once
// Atlases and element trees loaded from the generated bundle by the game's resource manager, served over the
// provider installed before (the scene tests' own): for pictures drawn with the game's real art.

#include "tests/support/TestResources.h"

#include <initializer_list>
#include <vector>

class Pyx2ResourceMgr;

namespace playtest {

class BundleArt : public brixtest::TestResources {
public:
    // Trees are loaded after the images: their image parts take their textures when they are made.
    BundleArt(std::initializer_list<int> images, std::initializer_list<int> trees);
    ~BundleArt() override;
    BundleArt(const BundleArt&) = delete;
    BundleArt& operator=(const BundleArt&) = delete;

    // Every resource asked for loaded.
    bool loaded() const;

private:
    Pyx2ResourceMgr* manager_ = nullptr;
    std::vector<int> ids_;
};

} // namespace playtest
