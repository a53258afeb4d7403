/*
 * Places rectangles on a fixed-size page by tracking a skyline of nodes. A request tries each node
 * as a left edge, keeps the best fit, then inserts a new node and repairs the list so that the
 * nodes stay sorted by x and without gaps. Space under the skyline is not handed out again.
 */
#include "kaframework/visual/text/AtlasPacker.h"

#include <algorithm>

namespace KaF {

SkylineAtlasPacker::SkylineAtlasPacker(size_t w, size_t h) : width(w), height(h) {
    nodes.push_back({0, 0, static_cast<int32_t>(w)});
}

int SkylineAtlasPacker::fitAt(size_t i, int w, int h) const {
    const int64_t x = nodes[i].x;
    if (x + w > static_cast<int64_t>(width)) {
        return -1;
    }
    int64_t y = nodes[i].y;
    int64_t remaining = w;
    // The region must clear the lowest-reaching node it spans: over nodes with y 10 and 30 it goes
    // to y 30, and the 20 rows left under the first node are lost.
    for (size_t j = i; remaining >= 1; ++j) {
        if (j >= nodes.size()) {
            return -1;
        }
        y = std::max<int64_t>(y, nodes[j].y);
        if (y + h > static_cast<int64_t>(height)) {
            return -1;
        }
        remaining -= nodes[j].width;
    }
    return static_cast<int>(y);
}

AtlasRegion SkylineAtlasPacker::addRegion(int w, int h) {
    if (w < 1 || h < 1) {
        return {};
    }
    int bestIndex = -1;
    int bestY = 0;
    int64_t bestBottom = 0;
    int bestNodeWidth = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        int y = fitAt(i, w, h);
        if (y < 0) {
            continue;
        }
        int64_t bottom = static_cast<int64_t>(y) + h;
        if (bestIndex < 0 || bottom < bestBottom || (bottom == bestBottom && nodes[i].width < bestNodeWidth)) {
            bestIndex = static_cast<int>(i);
            bestY = y;
            bestBottom = bottom;
            bestNodeWidth = nodes[i].width;
        }
    }
    if (bestIndex < 0) {
        return {};
    }
    const int32_t x = nodes[bestIndex].x;
    nodes.insert(nodes.begin() + bestIndex, Node{x, bestY + h, w});

    // The nodes now covered by the new one shrink from the left or disappear.
    const int32_t right = x + w;
    // After a 30-wide region goes in at x 0, an old node of x 0 and width 100 becomes x 30 and
    // width 70. A fully covered node ends at width 0 or less and is erased, and the loop goes on
    // to its successor.
    for (size_t i = bestIndex + 1; i < nodes.size();) {
        Node& n = nodes[i];
        if (n.x >= right) {
            break;
        }
        int32_t overlap = right - n.x;
        n.x += overlap;
        n.width -= overlap;
        if (n.width <= 0) {
            nodes.erase(nodes.begin() + i);
            continue;
        }
        break;
    }

    // Merging keeps i in place, so three neighbours of equal y fold into one node.
    for (size_t i = 0; i + 1 < nodes.size();) {
        if (nodes[i].y == nodes[i + 1].y) {
            nodes[i].width += nodes[i + 1].width;
            nodes.erase(nodes.begin() + i + 1);
        } else {
            ++i;
        }
    }
    return {x, bestY, w, h};
}

std::shared_ptr<SkylineAtlasPackerFactory> SkylineAtlasPackerFactory::shared() {
    static std::shared_ptr<SkylineAtlasPackerFactory> factory = std::make_shared<SkylineAtlasPackerFactory>();
    return factory;
}

std::shared_ptr<AtlasPacker> SkylineAtlasPackerFactory::createAtlasPacker(size_t width, size_t height) {
    return std::make_shared<SkylineAtlasPacker>(width, height);
}

} // namespace KaF
