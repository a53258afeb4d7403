/*
 * Finds a place in the atlas for every quad of an image, separately for the small and the large
 * variant. packVariant works out each quad's size, sets the pinned ones aside, and has packAt fill
 * bins of several widths; the result with the smallest box wins. packAt relies on MaxRects, which
 * tracks the free space: pins are occupied first, then each item is placed and occupied in turn.
 * Padding is part of the rectangles while packing but not of the size that atlasSize measures.
 */
#include "tools/art/AtlasPacker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace art {

namespace {

// Whole-pixel rectangle whose right and bottom edges lie just outside it, so rectangles that
// merely touch do not intersect.
struct Rect {
    long x = 0, y = 0, w = 0, h = 0;
    long right() const { return x + w; }
    long bottom() const { return y + h; }
    bool intersects(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    bool contains(const Rect& o) const {
        return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }
};

// The free space of one bin of fixed width and (practically) unbounded height.
class MaxRects {
public:
    explicit MaxRects(long width) { free_.push_back(Rect{0, 0, width, 1L << 20}); }

    // free_ holds overlapping rectangles, each as large as the space allows. One hit by used is
    // replaced by up to four strips around it, each keeping the full height or width. In a bin 100
    // wide, using 40 x 30 at the corner leaves a strip 60 wide on the right and one 100 wide
    // below, and both include the area diagonally beyond.
    void occupy(const Rect& used) {
        std::vector<Rect> next;
        for (const Rect& f : free_) {
            if (!f.intersects(used)) {
                next.push_back(f);
                continue;
            }
            if (used.x > f.x) {
                next.push_back(Rect{f.x, f.y, used.x - f.x, f.h});
            }
            if (used.right() < f.right()) {
                next.push_back(Rect{used.right(), f.y, f.right() - used.right(), f.h});
            }
            if (used.y > f.y) {
                next.push_back(Rect{f.x, f.y, f.w, used.y - f.y});
            }
            if (used.bottom() < f.bottom()) {
                next.push_back(Rect{f.x, used.bottom(), f.w, f.bottom() - used.bottom()});
            }
        }
        // Drop the rectangles that another one holds (the first of two equal ones stays).
        free_.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j) {
                // For two equal rectangles only the later is dropped; without the j < i test each
                // would remove the other and their space would be lost.
                inside = i != j && next[j].contains(next[i]) && (!next[i].contains(next[j]) || j < i);
            }
            if (!inside) {
                free_.push_back(next[i]);
            }
        }
    }

    // The lowest, then leftmost place for a w x h rectangle; false when none fits.
    bool place(long w, long h, Rect& out) const {
        bool found = false;
        for (const Rect& f : free_) {
            if (f.w < w || f.h < h) {
                continue;
            }
            const Rect candidate{f.x, f.y, w, h};
            // Candidates are compared by bottom edge, not top, so a flat gap further down can lose
            // to a place that ends higher up. Ties go to the smaller x.
            if (!found || candidate.bottom() < out.bottom() ||
                (candidate.bottom() == out.bottom() && candidate.x < out.x)) {
                out = candidate;
                found = true;
            }
        }
        return found;
    }

private:
    std::vector<Rect> free_;
};

// quad is the index in the description, needed to find the way back once the items are sorted.
struct Item {
    int quad = 0;
    long w = 0, h = 0; // as stored, padding included
};

// Places the unpinned items at one bin width; false when one is wider than the bin.
bool packAt(long width, const std::vector<Rect>& pins, const std::vector<Item>& items, std::vector<Rect>& placed) {
    MaxRects bin(width);
    // Pins go in first so that no free item can be put on them.
    for (const Rect& p : pins) {
        bin.occupy(p);
    }
    placed.clear();
    for (const Item& item : items) {
        Rect r;
        if (!bin.place(item.w, item.h, r)) {
            return false;
        }
        bin.occupy(r);
        // placed[i] belongs to items[i]; packVariant uses that pairing to copy the places back.
        placed.push_back(r);
    }
    return true;
}

bool packVariant(const ImageRow& image, const Description& d, int resolution, std::vector<QuadPlace>& quads,
                 Problems& problems) {
    const long factor = resolution == kLarge ? 2 : 1;
    // The gap doubles with the picture: a padding of 2 is 4 in the large variant.
    const long pad = d.padding * factor;
    quads.assign(d.quads.size(), QuadPlace{});
    std::vector<Rect> pins;
    std::vector<Item> items;
    double area = 0;
    long lowest = 1;
    for (size_t q = 0; q < d.quads.size(); ++q) {
        const QuadWish& wish = d.quads[q];
        const bool large = resolution == kLarge;
        QuadPlace& p = quads[q];
        // Without wishes of its own the large variant doubles the small one, so a width of 50
        // becomes 100. Size and offset are overridden separately, while turning and pinning are
        // taken from the large wishes alone.
        p.w = large ? (wish.largeSized ? wish.largeW : 2 * wish.w) : wish.w;
        p.h = large ? (wish.largeSized ? wish.largeH : 2 * wish.h) : wish.h;
        p.ox = large ? (wish.largePlaced ? wish.largeAtX : 2 * wish.atX) : wish.atX;
        p.oy = large ? (wish.largePlaced ? wish.largeAtY : 2 * wish.atY) : wish.atY;
        p.rotated = large ? wish.largeTurned : wish.turned;
        // Width and height as stored: a 30 x 80 quad that is turned takes up 80 x 30. p.w and p.h
        // stay upright, as the layout file gives them.
        const long sw = static_cast<long>(p.rotated ? p.h : p.w), sh = static_cast<long>(p.rotated ? p.w : p.h);
        if (large ? wish.largePinned : wish.pinned) {
            p.x = large ? wish.largePinX : wish.pinX;
            p.y = large ? wish.largePinY : wish.pinY;
            pins.push_back(Rect{static_cast<long>(p.x), static_cast<long>(p.y), sw + pad, sh + pad});
            // lowest is the narrowest bin worth trying: it has to reach the right edge of every
            // pin and take the widest padded item. A pin at x 100 and 50 wide asks for at least
            // 150.
            lowest = std::max(lowest, static_cast<long>(p.x) + sw);
        } else {
            items.push_back(Item{static_cast<int>(q), sw + pad, sh + pad});
            lowest = std::max(lowest, sw + pad);
        }
        area += double(sw + pad) * double(sh + pad);
    }
    // Largest first; equal ones in quad order, so the same description always gives the same atlas.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Size means the longer side first and the area second, so 10 x 80 goes before 60 x 60.
        // Long pieces are hard to fit once the space is broken up.
        return std::max(a.w, a.h) != std::max(b.w, b.h) ? std::max(a.w, a.h) > std::max(b.w, b.h)
                                                        : a.w * a.h > b.w * b.h;
    });
    // Widths from about the square's side up: a bin as narrow as the widest quad packs one tall column, whose
    // unpadded box can look smallest but makes a texture taller than the loader takes.
    std::set<long> widths;
    for (double k : {1.0, 1.05, 1.1, 1.2, 1.35, 1.5, 1.75, 2.0, 2.5}) {
        // Rounds up to a multiple of 4: for an area of 10000, k = 1.05 gives 105 and so 108.
        // lowest and the side limit can override that. The set drops repeated widths and yields
        // them from narrow to wide.
        const long w = std::max(lowest, static_cast<long>(std::ceil(std::sqrt(area) * k / 4)) * 4);
        widths.insert(std::min(w, std::max(lowest, long(kMaxAtlasSide))));
    }
    bool found = false;
    long bestW = 0, bestH = 0;
    std::vector<Rect> best, placed;
    for (long width : widths) {
        if (!packAt(width, pins, items, placed)) {
            continue;
        }
        // Starts from quads because the pins already have their places there; only the free items
        // are filled in per trial.
        std::vector<QuadPlace> trial = quads;
        for (size_t i = 0; i < items.size(); ++i) {
            trial[static_cast<size_t>(items[i].quad)].x = static_cast<double>(placed[i].x);
            trial[static_cast<size_t>(items[i].quad)].y = static_cast<double>(placed[i].y);
        }
        int w = 0, h = 0;
        atlasSize(trial, w, h);
        // Smallest area wins, then the shorter long side, so 100 x 100 beats 50 x 200. On a full
        // tie the earlier, narrower bin stays.
        const bool better = !found || long(w) * h < bestW * bestH ||
                            (long(w) * h == bestW * bestH && std::max(w, h) < std::max(bestW, bestH));
        if (better) {
            found = true;
            bestW = w;
            bestH = h;
            best = placed;
        }
    }
    const std::string name = image.stem + (resolution == kLarge ? " (large)" : " (small)");
    if (!found) {
        problems.push_back(name + ": a quad is wider than the widest atlas of " + std::to_string(kMaxAtlasSide));
        return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        quads[static_cast<size_t>(items[i].quad)].x = static_cast<double>(best[i].x);
        quads[static_cast<size_t>(items[i].quad)].y = static_cast<double>(best[i].y);
    }
    // Checked on the winning box, since the bin's width limits only the items' x and its height is
    // practically open. The area has a limit of its own besides the sides.
    if (bestW > kMaxAtlasSide || bestH > kMaxAtlasSide || double(bestW) * double(bestH) > kMaxAtlasPixels) {
        problems.push_back(name + ": the quads need a " + std::to_string(bestW) + " x " + std::to_string(bestH) +
                           " atlas, larger than the texture loader takes: make them smaller");
        return false;
    }
    for (size_t i = 0; i < pins.size(); ++i) {
        for (size_t j = i + 1; j < pins.size(); ++j) {
            // The pin rectangles include the padding on the right and below. With a padding of 2,
            // a pin at x 0 and 10 wide reaches to 12, so a neighbour at x 11 in the same rows
            // counts as overlapping.
            if (pins[i].intersects(pins[j])) {
                problems.push_back(name + ": two pinned quads overlap");
                return false;
            }
        }
    }
    return true;
}

} // namespace

void atlasSize(const std::vector<QuadPlace>& quads, int& width, int& height) {
    // Starting at 1 keeps the size at 1 x 1 or more, even without quads. Turned quads count with
    // their sides swapped, and fractions round up, so an edge at 100.5 needs 101 pixels.
    double w = 1, h = 1;
    for (const QuadPlace& q : quads) {
        w = std::max(w, q.x + (q.rotated ? q.h : q.w));
        h = std::max(h, q.y + (q.rotated ? q.w : q.h));
    }
    width = static_cast<int>(std::ceil(w));
    height = static_cast<int>(std::ceil(h));
}

bool pack(const ImageRow& image, const Description& description, Layout& layout, Problems& problems) {
    // Both variants are packed before the results are combined, so a failure in the small one does
    // not hide the problems of the large one.
    const bool small = packVariant(image, description, kSmall, layout.small, problems);
    const bool large = packVariant(image, description, kLarge, layout.large, problems);
    return small && large;
}

} // namespace art
