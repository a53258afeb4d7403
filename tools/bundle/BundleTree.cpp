// bundle-tree: the catalogue's side of the bundle's element trees (bundle-src/elements/<name>.xml, converted by
// element-convert).
//   bundle-tree --placeholder CATALOGUE_DIR NAME OUT.xml
//       the description of a tree that has none yet: a FlashAnimation with one small child per name the catalogue
//       gives the tree (element_names.csv), each holding a timeline for scene 0 and for every scene of the tree in
//       scenes.csv, so that code finds its parts and plays its scenes.
//   bundle-tree --check CATALOGUE_DIR NAME TREE.pb
//       fails (and removes TREE.pb, so the build tries again) when the serialized tree lacks a name of the
//       catalogue or has no top-level part in one of its scenes.
// Exit status: 0 written or complete, 1 incomplete or unreadable (every problem is printed), 2 usage.

#include "proto/ElementSerialization.pb.h"
#include "tools/art/ArtCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TreeFacts {
    long id = -1;
    std::vector<std::string> names;
    std::set<int> scenes{0};
};

bool readFacts(const std::string& catalogue, const std::string& name, TreeFacts& facts, art::Problems& problems) {
    art::Csv trees, names, scenes;
    art::readCsv(catalogue + "/element_trees.csv", trees, problems);
    art::readCsv(catalogue + "/element_names.csv", names, problems);
    art::readCsv(catalogue + "/scenes.csv", scenes, problems);
    for (size_t i = 0; i < trees.rows.size(); ++i) {
        if (trees.field(i, "name") == name) {
            facts.id = std::strtol(trees.field(i, "id").c_str(), nullptr, 10);
        }
    }
    if (facts.id < 0) {
        problems.push_back(catalogue + "/element_trees.csv: no tree is named " + name);
        return false;
    }
    const std::string id = std::to_string(facts.id);
    for (size_t i = 0; i < names.rows.size(); ++i) {
        if (names.field(i, "tree") == id) {
            facts.names.push_back(names.field(i, "name"));
        }
    }
    for (size_t i = 0; i < scenes.rows.size(); ++i) {
        if (scenes.field(i, "tree") == id) {
            facts.scenes.insert(static_cast<int>(std::strtol(scenes.field(i, "scene").c_str(), nullptr, 10)));
        }
    }
    return problems.empty();
}

std::string placeholder(const std::string& name, const TreeFacts& facts) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml << "<!-- Made by bundle-tree until bundle-src/elements/" << name << ".xml is written. -->\n";
    xml << "<FlashAnimation name=\"" << name << "\" width=\"640\" height=\"960\">\n";
    for (const std::string& part : facts.names) {
        xml << "  <BaseElement name=\"" << part << "\" width=\"8\" height=\"8\" anchor=\"CENTER\" "
            << "parentAnchor=\"CENTER\">\n";
        for (int scene : facts.scenes) {
            xml << "    <Timeline ID=\"" << scene << "\"><Action>AC_SV,self,0,1@0</Action></Timeline>\n";
        }
        xml << "  </BaseElement>\n";
    }
    xml << "</FlashAnimation>\n";
    return xml.str();
}

void collectNames(const ElementSerialization::BaseElement& e, std::set<std::string>& names) {
    names.insert(e.name());
    for (const auto& child : e.children()) {
        collectNames(child, names);
    }
}

bool check(const std::string& name, const TreeFacts& facts, const std::string& path, art::Problems& problems) {
    std::string bytes;
    ElementSerialization::BaseElement root;
    if (!art::readText(path, bytes) || !root.ParseFromString(bytes)) {
        problems.push_back(path + ": not a serialized element tree");
        return false;
    }
    std::set<std::string> found;
    collectNames(root, found);
    for (const std::string& part : facts.names) {
        if (!found.count(part)) {
            problems.push_back(name + ": no part is named \"" + part + "\" (element_names.csv)");
        }
    }
    std::set<int> played;
    for (const auto& child : root.children()) {
        for (const auto& timeline : child.timelines()) {
            if (!timeline.isempty()) {
                played.insert(timeline.id());
            }
        }
    }
    for (int scene : facts.scenes) {
        if (!played.count(scene)) {
            problems.push_back(name + ": no top-level part has a timeline for scene " + std::to_string(scene));
        }
    }
    return problems.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[1]) != "--placeholder" && std::string(argv[1]) != "--check")) {
        std::fprintf(stderr, "usage: bundle-tree --placeholder CATALOGUE_DIR NAME OUT.xml\n"
                             "       bundle-tree --check CATALOGUE_DIR NAME TREE.pb\n");
        return 2;
    }
    const std::string mode = argv[1], catalogue = argv[2], name = argv[3], file = argv[4];
    art::Problems problems;
    TreeFacts facts;
    bool ok = readFacts(catalogue, name, facts, problems);
    if (ok && mode == "--placeholder") {
        ok = art::writeIfChanged(file, placeholder(name, facts));
        if (!ok) {
            problems.push_back(file + ": cannot be written");
        }
    } else if (ok) {
        ok = check(name, facts, file, problems);
        if (!ok) {
            std::error_code error;
            std::filesystem::remove(file, error);
        }
    }
    for (const std::string& p : problems) {
        std::fprintf(stderr, "bundle-tree: %s\n", p.c_str());
    }
    return ok ? 0 : 1;
}
