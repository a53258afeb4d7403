// bundle-tree: the bundle's element trees (bundle-src/elements/<name>.xml), converted to their serialized form and
// checked against the catalogue.
//   bundle-tree --convert CATALOGUE_DIR NAME SOURCE.xml OUT.pb [NAME SOURCE.xml OUT.pb]...
//       converts written descriptions; fails (and writes nothing for that tree) when a tree lacks a name of the
//       catalogue (element_names.csv) or has no top-level part in one of its scenes (scenes.csv and scene 0).
//   bundle-tree --placeholders CATALOGUE_DIR OUT_DIR NAME...
//       OUT_DIR/<name>.pb for trees that have no description yet: a FlashAnimation with one small child per name
//       the catalogue gives the tree, each holding a timeline for scene 0 and for every scene of the tree, so
//       that code finds its parts and plays its scenes.
// Exit status: 0 written, 1 incomplete or unreadable (every problem is printed), 2 usage.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "proto/ElementSerialization.pb.h"
#include "tools/art/ArtCatalogue.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <cstdio>
#include <cstdlib>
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
    const size_t before = problems.size();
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
    return problems.size() == before;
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

bool check(const std::string& name, const TreeFacts& facts, const std::string& bytes, art::Problems& problems) {
    const size_t before = problems.size();
    ElementSerialization::BaseElement root;
    if (!root.ParseFromString(bytes)) {
        problems.push_back(name + ": the converted tree does not read back");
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
    return problems.size() == before;
}

// The serialized tree of a description, checked; false with the reasons in problems.
bool convert(const std::string& name, const TreeFacts& facts, const std::string& xml, const std::string& where,
             std::string& bytes, art::Problems& problems) {
    elementconvert::Result result = elementconvert::convertXmlText(xml, false);
    for (const std::string& p : result.problems) {
        problems.push_back(where + ": " + p);
    }
    if (!result.ok) {
        return false;
    }
    bytes = std::move(result.bytes);
    return check(name, facts, bytes, problems);
}

bool writeTree(const std::string& path, const std::string& bytes, art::Problems& problems) {
    if (!art::writeIfChanged(path, bytes)) {
        problems.push_back(path + ": cannot be written");
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "--convert" || argc < 6 || (argc - 3) % 3 != 0) && (mode != "--placeholders" || argc < 4)) {
        std::fprintf(stderr, "usage: bundle-tree --convert CATALOGUE_DIR (NAME SOURCE.xml OUT.pb)...\n"
                             "       bundle-tree --placeholders CATALOGUE_DIR OUT_DIR NAME...\n");
        return 2;
    }
    const std::string catalogue = argv[2];
    art::Problems problems;
    bool ok = true;
    if (mode == "--convert") {
        // Several trees a run: a process start costs more than a conversion in the sanitized build.
        for (int i = 3; i + 2 < argc; i += 3) {
            const std::string name = argv[i], source = argv[i + 1], out = argv[i + 2];
            TreeFacts facts;
            std::string xml, bytes;
            if (!art::readText(source, xml)) {
                problems.push_back(source + ": cannot be read");
                ok = false;
                continue;
            }
            ok = readFacts(catalogue, name, facts, problems) && convert(name, facts, xml, source, bytes, problems) &&
                 writeTree(out, bytes, problems) && ok;
        }
    } else {
        const std::string folder = argv[3];
        for (int i = 4; i < argc; ++i) {
            const std::string name = argv[i];
            TreeFacts facts;
            std::string bytes;
            ok = readFacts(catalogue, name, facts, problems) &&
                 convert(name, facts, placeholder(name, facts), "placeholder " + name, bytes, problems) &&
                 writeTree(folder + "/" + name + ".pb", bytes, problems) && ok;
        }
    }
    for (const std::string& p : problems) {
        std::fprintf(stderr, "bundle-tree: %s\n", p.c_str());
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    KaAutoReleasePool::instance()->clearPool(true);
    return status;
}
