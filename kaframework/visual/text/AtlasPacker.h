#pragma once
// Rectangle packing for glyph atlas pages: the packer interface, its factory and the bottom-left skyline packer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace KaF {

// {0, 0, 0, 0} means there was no room.
struct AtlasRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class AtlasPacker {
public:
    virtual ~AtlasPacker() = default;
    virtual AtlasRegion addRegion(int width, int height) = 0;
};

class AtlasPackerFactory {
public:
    virtual ~AtlasPackerFactory() = default;
    virtual std::shared_ptr<AtlasPacker> createAtlasPacker(size_t width, size_t height) = 0;
};

// Keeps the free space as a skyline: nodes tiling [0, width), each saying where the free space starts from above.
// A region goes where its bottom edge ends highest, ties going to the narrower node, then the leftmost.
class SkylineAtlasPacker : public AtlasPacker {
public:
    struct Node {
        int32_t x;
        int32_t y;
        int32_t width;
    };

    SkylineAtlasPacker(size_t width, size_t height);
    AtlasRegion addRegion(int width, int height) override;

    std::vector<Node> nodes;
    uint64_t width;
    uint64_t height;

private:
    // Top of a w-wide region starting at node i, or -1 when it would not fit.
    int fitAt(size_t i, int w, int h) const;
};

class SkylineAtlasPackerFactory : public AtlasPackerFactory {
public:
    // The one factory of the process, made on first use.
    static std::shared_ptr<SkylineAtlasPackerFactory> shared();
    std::shared_ptr<AtlasPacker> createAtlasPacker(size_t width, size_t height) override;
};

} // namespace KaF
