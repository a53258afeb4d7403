#include "kaframework/visual/render/GLExtensions.h"

#include <GLES2/gl2.h>

#include <set>
#include <sstream>
#include <string>

namespace {

struct Extensions {
    bool read = false;
    std::set<std::string> names;
    std::set<std::string> hidden;
};

// Never freed: textures released by static destructors at exit still ask it.
Extensions& extensions() {
    static Extensions* e = new Extensions;
    return *e;
}

} // namespace

bool GLExtensions::has(const char* name) {
    Extensions& e = extensions();
    if (!e.read) {
        const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // No context yet: nothing is known, and the list is read again next time.
        if (!list) {
            return false;
        }
        std::istringstream words(list);
        std::string word;
        while (words >> word) {
            e.names.insert(word);
        }
        e.read = true;
    }
    return e.names.count(name) != 0 && e.hidden.count(name) == 0;
}

void GLExtensions::setHidden(const char* name, bool hidden) {
    if (hidden) {
        extensions().hidden.insert(name);
    } else {
        extensions().hidden.erase(name);
    }
}

void GLExtensions::forget() {
    extensions().read = false;
    extensions().names.clear();
}
