#pragma once
// Pictures of levels: the scene drawn by the engine in a headless GL context with the built bundle's art (the
// game's packs loaded through its resource manager), written as PNG files or set out on a named grid.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameScene;
namespace KaPlatform {
class HeadlessGLContext;
}

namespace levelplay {

// Premultiplied RGBA rows from the top.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class Pictures {
public:
    Pictures();
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // The GL context, the bundle's font and the game's packs; false with the reason in error.
    bool open(const std::string& bundle);
    // The scene as it stands, on the 640 x 960 screen (its first update places its elements).
    Frame firstFrame(GameScene* scene);
    // The scene with its hint over it, as the HUD draws it.
    Frame frameWithHint(GameScene* scene);

    std::string error;

private:
    Frame drawn(GameScene* scene, bool hint);

    std::unique_ptr<KaPlatform::HeadlessGLContext> context_;
    bool font_ = false;
};

// Frames in a grid, each named below, written as one PNG page.
class Sheet {
public:
    void add(const std::string& name, Frame frame);
    bool write(const std::string& path, const std::string& title) const;

private:
    std::vector<std::pair<std::string, Frame>> cells_;
};

bool writePng(const Frame& frame, const std::string& path);

} // namespace levelplay
