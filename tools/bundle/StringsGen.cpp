// strings-gen OUT.xml LOCALE.txt...: the strings resource (strings.xml, resource 330) from one text file per
// language (bundle-src/strings/en.txt first). Each file holds lines "INDEX TEXT" (the index, blanks, the text to
// the end of the line; "\n" is a line break, "\\" a backslash) and '#' comment lines. Every language must give
// every index English gives, and no other, and keep in each text English's placeholders (%1), line breaks and
// markup tags ([h], [#fff]...); an index no file names stays an empty text.
// Exit status: 0 written, 1 a source is wrong (every problem is printed), 2 usage.

#include "tools/art/ArtCatalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The languages the game can show (its build configuration's list).
const std::set<std::string> kSupported = {"en",  "de", "fr", "es", "nl", "ko", "zh",
                                          "tzh", "ja", "it", "br", "tr", "ar", "ru"};
constexpr long kMaxIndex = 0xFFFF;

struct Language {
    std::string code;
    std::map<long, std::string> texts;
};

std::string unescape(const std::string& text, bool& ok) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            ok = false;
        }
    }
    return out;
}

std::string xmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// What a translation must keep of its English text, in any order (a language may put its words otherwise): the %N
// placeholders, the line breaks and the markup tags (a '[' up to the next ']').
std::vector<std::string> fixedParts(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            parts.push_back(text.substr(i, 2));
            ++i;
        } else if (text[i] == '\n') {
            parts.push_back("a line break");
        } else if (text[i] == '[') {
            const size_t close = text.find(']', i);
            if (close == std::string::npos) {
                break;
            }
            parts.push_back(text.substr(i, close - i + 1));
            i = close;
        }
    }
    std::sort(parts.begin(), parts.end());
    return parts;
}

std::string listed(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        out += (out.empty() ? "" : " ") + p;
    }
    return out.empty() ? "none" : out;
}

bool readLanguage(const std::string& path, Language& language, art::Problems& problems) {
    language.code = std::filesystem::path(path).stem().string();
    if (!kSupported.count(language.code)) {
        problems.push_back(path + ": '" + language.code + "' is not a language the game supports");
        return false;
    }
    std::string text;
    if (!art::readText(path, text)) {
        problems.push_back(path + ": cannot be read");
        return false;
    }
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        size_t end = start;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) {
            ++end;
        }
        const size_t body = line.find_first_not_of(" \t", end);
        if (end == start || end == line.size() || (line[end] != ' ' && line[end] != '\t') ||
            body == std::string::npos) {
            problems.push_back(where + ": a line is an index, blanks and a text");
            continue;
        }
        const long index = std::strtol(line.substr(start, end - start).c_str(), nullptr, 10);
        bool ok = true;
        const std::string value = unescape(line.substr(body), ok);
        if (!ok) {
            problems.push_back(where + ": a backslash starts \\n or \\\\ only");
        } else if (index > kMaxIndex) {
            problems.push_back(where + ": index " + std::to_string(index) + " is above " + std::to_string(kMaxIndex));
        } else if (!language.texts.emplace(index, value).second) {
            problems.push_back(where + ": index " + std::to_string(index) + " is given twice");
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: strings-gen OUT.xml en.txt [LANGUAGE.txt...]\n");
        return 2;
    }
    art::Problems problems;
    std::vector<Language> languages(static_cast<size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        readLanguage(argv[i], languages[static_cast<size_t>(i - 2)], problems);
    }
    if (problems.empty() && languages[0].code != "en") {
        problems.push_back(std::string(argv[2]) + ": English comes first: it is every other language's fallback");
    }
    long last = -1;
    if (problems.empty()) {
        const Language& english = languages[0];
        last = english.texts.empty() ? -1 : english.texts.rbegin()->first;
        for (const Language& l : languages) {
            for (const auto& [index, text] : english.texts) {
                if (!l.texts.count(index)) {
                    problems.push_back(l.code + ": text " + std::to_string(index) + " is missing");
                }
            }
            for (const auto& [index, text] : l.texts) {
                auto original = english.texts.find(index);
                if (original == english.texts.end()) {
                    problems.push_back(l.code + ": text " + std::to_string(index) + " has no English original");
                } else if (fixedParts(text) != fixedParts(original->second)) {
                    problems.push_back(l.code + ": text " + std::to_string(index) + " has " + listed(fixedParts(text)) +
                                       " where English has " + listed(fixedParts(original->second)));
                }
            }
        }
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) {
            std::fprintf(stderr, "strings-gen: %s\n", p.c_str());
        }
        return 1;
    }
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings locales=\"";
    for (size_t i = 0; i < languages.size(); ++i) {
        xml << (i ? "," : "") << languages[i].code;
    }
    xml << "\">\n";
    // A text's index is its place among the root's children: every index up to the last gets an element.
    for (long index = 0; index <= last; ++index) {
        if (!languages[0].texts.count(index)) {
            xml << "  <t i=\"" << index << "\"/>\n";
            continue;
        }
        xml << "  <t i=\"" << index << "\">";
        for (const Language& l : languages) {
            xml << "<" << l.code << ">" << xmlText(l.texts.at(index)) << "</" << l.code << ">";
        }
        xml << "</t>\n";
    }
    xml << "</strings>\n";
    if (!art::writeIfChanged(argv[1], xml.str())) {
        std::fprintf(stderr, "strings-gen: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
