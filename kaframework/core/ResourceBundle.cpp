/*
 * Orders and combines sets of resource ids; each comparison asks the installed application's
 * manager for both types, so the catalogue must be in place before a set is filled.
 */
#include "kaframework/core/ResourceBundle.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"

#include <algorithm>
#include <iterator>

namespace {

int32_t typeOf(int id) {
    KaF::Application* app = KaF::Application::existingInstance();
    ResourceMgr* manager = app ? app->resourceManager : nullptr;
    // With no application or manager each type is 0, and the order falls back to plain ids.
    return manager ? manager->getResourceEntry(id, RESOLUTION_ANY).type : 0;
}

} // namespace

bool ResourceBundle::ResourceComp::operator()(const int& a, const int& b) const {
    const int32_t ta = typeOf(a), tb = typeOf(b);
    return ta == tb ? a < b : ta < tb;
}

void ResourceBundle::addResources(const int* ids) {
    for (int i = 0; ids && ids[i] != -1; ++i) {
        resources.insert(ids[i]);
    }
}

void ResourceBundle::addResources(const ResourceBundle& other) {
    resources.insert(other.resources.begin(), other.resources.end());
}

ResourceBundle ResourceBundle::difference(const ResourceBundle& other) const {
    ResourceBundle result;
    // Both inputs must be sorted by the same comparator that is passed here.
    std::set_difference(resources.begin(), resources.end(), other.resources.begin(), other.resources.end(),
                        std::inserter(result.resources, result.resources.end()), ResourceComp());
    return result;
}
