#pragma once
// The intro movie's storyboard (bundle-src/intro/intro.txt): its length and frame rate, its title, when each
// thing happens and the palette. Lines are a key and its values; '#' starts a comment unless it opens a colour.

#include <map>
#include <string>
#include <utility>

namespace intromovie {

struct Colour {
    double r = 0, g = 0, b = 0;
};

struct Storyboard {
    double length = 4;
    int fps = 24;
    std::string title = "Brix";
    std::map<std::string, std::pair<double, double>> spans; // name: start and end in seconds
    std::map<std::string, Colour> colours;

    // The span of name, or (0, 0) when the storyboard has none.
    std::pair<double, double> span(const std::string& name) const;
    // Where t is inside a span: 0 before it, 1 after it.
    double progress(const std::string& name, double t) const;
    // The colour of name, or a loud magenta when the storyboard has none.
    Colour colour(const std::string& name) const;
};

// False with "line N: problem" when the text is malformed.
bool parseStoryboard(const std::string& text, Storyboard& into, std::string& error);

} // namespace intromovie
