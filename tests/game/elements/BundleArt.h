#pragma once
// The generated bundle's own atlases and element trees, loaded through the game's resource manager and served over
// the provider installed before (trees last: their image parts take their textures when they are made). For the
// pictures of the game's elements drawn with their real art. Needs BRIX_TEST_BUNDLE, the built bundle's folder.
// Given text resources (font files, fonts, strings), it loads them before the trees and answers the text classes'
// requests for fonts and strings from them while it lives, as the game's application does.

#include "tests/support/TestResources.h"

#include <memory>
#include <vector>

class Pyx2ResourceMgr;

namespace elementtest {

class BundleArt : public brixtest::TestResources {
public:
    BundleArt(const std::vector<int>& images, const std::vector<int>& trees, const std::vector<int>& text = {});
    ~BundleArt() override;

    // Every resource asked for was loaded.
    bool loaded() const;

private:
    class Text;

    Pyx2ResourceMgr* manager_ = nullptr;
    std::vector<int> images_;
    std::vector<int> trees_;
    std::vector<int> textIds_;
    std::unique_ptr<Text> text_;
};

} // namespace elementtest
