/*
 * Turns the storyboard's text into a Storyboard and answers questions about it by name and time.
 * Parsing goes line by line: a line's first word, the number of its words and whether they read as
 * numbers or a colour decide where it is stored. Values are stored as they are read, so a failed
 * parse leaves the lines before the bad one in the caller's object. A name the text never gave is
 * no error: the lookups answer with a default.
 */
#include "tools/intro-movie/Storyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace intromovie {

namespace {

// The whole token must be one finite number: strtod stops at the first character it cannot use, so
// "4s" leaves end on the s and is refused, and so is "inf".
bool number(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end && *end == '\0' && std::isfinite(value);
}

bool colour(const std::string& token, Colour& c) {
    if (token.size() != 7 || token[0] != '#') {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(token.c_str() + 1, &end, 16);
    if (!end || *end != '\0') {
        return false;
    }
    // "#ff8000" gives r = 255 / 255 = 1, g = 128 / 255, about 0.5, and b = 0.
    c = Colour{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
    return true;
}

} // namespace

std::pair<double, double> Storyboard::span(const std::string& name) const {
    auto it = spans.find(name);
    return it == spans.end() ? std::make_pair(0.0, 0.0) : it->second;
}

double Storyboard::progress(const std::string& name, double t) const {
    const auto [start, end] = span(name);
    // A span without length, such as the (0, 0) of an unknown name, would divide by zero; it works
    // as a switch instead, 0 before its end and 1 from then on.
    if (end <= start) {
        return t >= end ? 1.0 : 0.0;
    }
    return std::clamp((t - start) / (end - start), 0.0, 1.0);
}

Colour Storyboard::colour(const std::string& name) const {
    auto it = colours.find(name);
    return it == colours.end() ? Colour{1, 0, 1} : it->second;
}

bool parseStoryboard(const std::string& text, Storyboard& into, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::istringstream words(raw);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) {
            // In "sky #102030 # dusk" the second word has seven characters and is kept, the third
            // ends the line.
            if (word[0] == '#' && !(w.size() == 1 && word.size() == 7)) {
                break; // a comment, unless it is the colour value of a key
            }
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        auto fail = [&](const std::string& problem) {
            error = "line " + std::to_string(line) + ": " + problem;
            return false;
        };
        double a = 0;
        double b = 0;
        Colour c;
        if (w[0] == "title" && w.size() >= 2) {
            // The rest of the line, without a trailing comment or spaces.
            into.title = raw.substr(raw.find(w[1]));
            into.title = into.title.substr(0, into.title.find(" #"));
            into.title = into.title.substr(0, into.title.find_last_not_of(" \t\r") + 1);
        } else if (w[0] == "length" && w.size() == 2 && number(w[1], a) && a > 0 && a <= 30) {
            into.length = a;
        } else if (w[0] == "fps" && w.size() == 2 && number(w[1], a) && a >= 1 && a <= 60 && a == std::floor(a)) {
            into.fps = static_cast<int>(a);
        } else if (w.size() == 3 && number(w[1], a) && number(w[2], b)) {
            if (b < a) {
                return fail(w[0] + " ends before it starts");
            }
            // A name given twice keeps its last span.
            into.spans[w[0]] = {a, b};
        } else if (w.size() == 2 && colour(w[1], c)) {
            into.colours[w[0]] = c;
        } else {
            // A setting out of range ends here too: "length 40" fails its own branch and is no
            // colour either.
            return fail("\"" + w[0] + "\" is neither a setting, a span (start end) nor a colour (#rrggbb)");
        }
    }
    return true;
}

} // namespace intromovie
