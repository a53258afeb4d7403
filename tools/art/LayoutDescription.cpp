/*
 * Turns the text that describes an image's quads into one wish per quad, giving size, place, pin
 * and turning. Parsing starts from a default grid, so quads the text leaves out still have a size
 * and place, and each accepted line then replaces the whole wish of the quads it names. Mistakes
 * are gathered with their line numbers instead of ending the parse, so one run can report several.
 */
#include "tools/art/LayoutDescription.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace art {

namespace {

// Accepts a sign, so offsets may be negative, but no text after the digits: "12" passes and "12px"
// fails. The value may be written even when the result is false, so callers must test the result
// first.
bool wholeNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    value = static_cast<double>(v);
    return *end == '\0';
}

// "A<sep>B" with two whole numbers.
bool pair(const std::string& text, char separator, double& a, double& b) {
    // The split is at the first separator, so "-5" read as a range has an empty left side and
    // fails, leaving it to be tried as a single number.
    const size_t at = text.find(separator);
    return at != std::string::npos && wholeNumber(text.substr(0, at), a) && wholeNumber(text.substr(at + 1), b);
}

} // namespace

// Lays the quads out row by row in a nearly square grid, on a 64 by 64 area when the image has no
// full size. Five quads on 64 by 64 give 3 columns, 2 rows and cells of 21 by 32, which puts quad
// 4 at (21, 32).
Description defaultDescription(const ImageRow& image) {
    Description d;
    const double width = image.hasFullSize() ? image.fullWidth : 64;
    const double height = image.hasFullSize() ? image.fullHeight : 64;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(image.quads))));
    const int rows = (image.quads + columns - 1) / columns;
    const double cellW = std::max(1.0, std::floor(width / columns));
    const double cellH = std::max(1.0, std::floor(height / rows));
    d.quads.resize(static_cast<size_t>(image.quads));
    for (int i = 0; i < image.quads; ++i) {
        QuadWish& q = d.quads[static_cast<size_t>(i)];
        q.w = cellW;
        q.h = cellH;
        q.atX = (i % columns) * cellW;
        q.atY = static_cast<double>(i / columns) * cellH;
    }
    return d;
}

// Returns true only if this call added no problems; entries already in the list do not count.
// After a failure the description still holds the defaults and whatever lines were accepted.
bool parseDescription(const std::string& text, const std::string& where, const ImageRow& image,
                      Description& description, Problems& problems) {
    description = defaultDescription(image);
    const size_t before = problems.size();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string at = where + ":" + std::to_string(number);
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        auto bad = [&](const std::string& what) { problems.push_back(at + ": " + what); };
        if (w[0] == "padding") {
            double p = 0;
            if (w.size() != 2 || !wholeNumber(w[1], p) || p < 0 || p > 64) {
                bad("padding takes one whole number of pixels, 0 to 64");
            } else {
                description.padding = static_cast<int>(p);
            }
            continue;
        }
        double first = 0, last = 0;
        if (!pair(w[0], '-', first, last)) {
            if (!wholeNumber(w[0], first)) {
                bad("a line starts with a quad number, a range such as 3-7, or padding");
                continue;
            }
            last = first;
        }
        // This must come before the numbers are used as indexes. For 8 quads, "3-7" passes and
        // "3-8" is refused.
        if (first < 0 || last < first || last >= image.quads) {
            bad("quads " + w[0] + " are not among " + image.stem + "'s " + std::to_string(image.quads));
            continue;
        }
        QuadWish wish;
        bool sized = false, placed = false;
        double stepX = 0, stepY = 0;
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string& key = w[i];
            // A missing value becomes an empty string, which pair refuses, so a key at the end of
            // the line falls through to the error below. Keys that do take a value step over it
            // with the extra ++i.
            const bool hasValue = i + 1 < w.size();
            const std::string value = hasValue ? w[i + 1] : std::string();
            if (pair(key, 'x', wish.w, wish.h)) {
                sized = wish.w >= 1 && wish.h >= 1;
                if (!sized) {
                    bad("a quad is at least 1x1");
                }
            } else if (key == "at" && pair(value, ',', wish.atX, wish.atY)) {
                placed = true;
                ++i;
            } else if (key == "step" && pair(value, ',', stepX, stepY)) {
                ++i;
            } else if (key == "pin" && pair(value, ',', wish.pinX, wish.pinY)) {
                wish.pinned = true;
                ++i;
            } else if (key == "turned") {
                wish.turned = true;
            } else if (key == "large" && pair(value, 'x', wish.largeW, wish.largeH)) {
                wish.largeSized = wish.largeW >= 1 && wish.largeH >= 1;
                ++i;
            } else if (key == "large-at" && pair(value, ',', wish.largeAtX, wish.largeAtY)) {
                wish.largePlaced = true;
                ++i;
            } else if (key == "large-pin" && pair(value, ',', wish.largePinX, wish.largePinY)) {
                wish.largePinned = true;
                ++i;
            } else if (key == "large-turned") {
                wish.largeTurned = true;
            } else {
                bad("'" + key +
                    "' is not a size WxH, at X,Y, step DX,DY, pin X,Y, turned, large WxH, large-at X,Y, "
                    "large-pin X,Y or large-turned");
            }
        }
        if (!sized) {
            bad("quads " + w[0] + " need a size such as 64x48");
            continue;
        }
        if (!image.hasFullSize() &&
            (placed || wish.largePlaced || stepX != 0 || stepY != 0 || wish.turned || wish.largeTurned)) {
            bad(image.stem + " has no full size: its quads take no place in a picture and are never turned");
            continue;
        }
        // A range would stack these on a single spot. A plain "at" is allowed because step can
        // spread it out.
        if (first != last && (wish.pinned || wish.largePinned || wish.largePlaced)) {
            bad("a pin or a large-at places one quad, not a range");
            continue;
        }
        for (int q = static_cast<int>(first); q <= static_cast<int>(last); ++q) {
            QuadWish one = wish;
            const double k = q - first;
            // A quad with no "at" is centred: 64 wide in a picture 200 wide, it lands at x = 68.
            if (!placed && image.hasFullSize()) {
                one.atX = std::round((image.fullWidth - one.w) / 2);
                one.atY = std::round((image.fullHeight - one.h) / 2);
            } else if (!image.hasFullSize()) {
                one.atX = one.atY = 0;
            }
            // The step counts from the first quad of the range, so "3-5 64x48 at 10,20 step 70,0"
            // places the quads at x = 10, 80 and 150.
            one.atX += k * stepX;
            one.atY += k * stepY;
            description.quads[static_cast<size_t>(q)] = one;
        }
    }
    return problems.size() == before;
}

} // namespace art
