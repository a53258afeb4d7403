#pragma once
// ResourceBundle: the set of resource ids a screen needs, ordered by resource type and then by id, which fixes the
// load order: images first, then binary files (the font files), then element trees, then the fonts built from the
// files. The order asks the application's resource manager for each id's type.

#include <set>

class ResourceBundle {
public:
    // Orders by the ResType of each id's entry, then by id.
    struct ResourceComp {
        bool operator()(const int& a, const int& b) const;
    };
    using Ids = std::set<int, ResourceComp>;

    // ids end with -1.
    void addResources(const int* ids);
    void addResources(const ResourceBundle& other);
    // The ids of this bundle that other does not hold.
    ResourceBundle difference(const ResourceBundle& other) const;

    Ids resources;
};
