/*
 * Turns the catalogue's CSV text into image rows and quad layouts, and turns finished layouts back
 * into text. Every table goes through readCsv, which keeps each row as a map from column name to
 * text with its line number beside it; number() then converts single fields and reports bad ones
 * with that line. Problems pile up in the caller's list while reading goes on, so one run can
 * report many. Images have to be read before layouts, because readLayout sizes its tables by the
 * quad count of an ImageRow.
 */
#include "tools/art/ArtCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace art {

// False means only that the file could not be read. A row with the wrong number of fields is
// reported and left out while the others are kept, so callers that care must look at problems too.
// Rows are appended to whatever csv already holds.
bool readCsv(const std::string& path, Csv& csv, Problems& problems) {
    std::string text;
    if (!readText(path, text)) {
        problems.push_back(path + ": cannot be read");
        return false;
    }
    std::istringstream in(text);
    std::vector<std::string> header;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The text is read in binary, so a Windows line ending leaves a '\r' here. Kept, it would
        // become part of the last column's name and lookups of that column would find nothing.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        // Cuts at each comma; the tail after the last one is added below the loop. Empty fields
        // survive, so "a,,b" gives three fields and "a," gives two, which the count check against
        // the header relies on.
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            fields.push_back(line.substr(start, comma - start));
        }
        fields.push_back(line.substr(start));
        if (header.empty()) {
            header = fields;
            continue;
        }
        if (fields.size() != header.size()) {
            problems.push_back(path + ":" + std::to_string(number) + ": " + std::to_string(fields.size()) +
                               " fields where the header names " + std::to_string(header.size()));
            continue;
        }
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < fields.size(); ++i) {
            row[header[i]] = fields[i];
        }
        // rows and lines grow together: lines[i] is the source line of rows[i], and the callers
        // build their "file:line" texts from that.
        csv.rows.push_back(std::move(row));
        csv.lines.push_back(number);
    }
    return true;
}

std::string Csv::field(size_t row, const char* column) const {
    auto it = rows[row].find(column);
    return it == rows[row].end() ? std::string() : it->second;
}

namespace {

// A number of a row; empty text answers `empty`, anything else that is not a number is a problem.
double number(const Csv& csv, size_t i, const char* column, const std::string& where, Problems& problems,
              double empty = 0) {
    const std::string text = csv.field(i, column);
    if (text.empty()) {
        return empty;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12px" leaves end at 'p' and is
    // refused. The finite check is needed because strtod also accepts "inf" and "nan".
    if (*end != '\0' || !std::isfinite(value)) {
        problems.push_back(where + ": " + column + " '" + text + "' is not a number");
        return empty;
    }
    return value;
}

std::string format(double v) {
    std::ostringstream out;
    // Default stream formatting drops a needless fraction, so 128.0 is written as "128", and keeps
    // six significant digits.
    out << v;
    return out.str();
}

// The pages of atlases.csv (an optional file: without it every image has a file of its own): each names images
// of one pixel format, each image in one page at most, under a file name that is no image's stem.
void readPages(const std::string& catalogueDir, std::vector<ImageRow>& rows, Problems& problems) {
    const std::string path = catalogueDir + "/atlases.csv";
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    Csv csv;
    if (!readCsv(path, csv, problems)) {
        return;
    }
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        const std::string where = path + ":" + std::to_string(csv.lines[i]);
        const std::string file = csv.field(i, "file");
        const std::string ext = csv.field(i, "ext");
        if (file.empty() || (ext != "raw" && ext != "png" && ext != "webp" && ext != "jpeg")) {
            problems.push_back(where + ": a page needs a file name and one of the extensions raw, png, webp, jpeg");
            continue;
        }
        std::istringstream ids(csv.field(i, "images"));
        std::string id;
        // place counts accepted images only, so a refused id leaves no hole in the left-to-right
        // order. format stays -1 until the first accepted image sets the pixel format for the
        // rest.
        int place = 0;
        int format = -1;
        while (ids >> id) {
            ImageRow* member = nullptr;
            for (ImageRow& row : rows) {
                // Ids are compared as text, so the list must spell them as plain decimals: "7"
                // finds image 7, "07" does not.
                if (std::to_string(row.id) == id) {
                    member = &row;
                }
            }
            if (!member) {
                problems.push_back(where + ": " + id + " is not an image with files");
                continue;
            }
            // Also catches an id listed twice in the same page, since the first mention has
            // already set the image's page.
            if (!member->page.empty()) {
                problems.push_back(where + ": image " + id + " is already in the page " + member->page);
                continue;
            }
            if (format >= 0 && member->pixelFormat != format) {
                problems.push_back(where + ": image " + id + " has another pixel format than the page's first");
                continue;
            }
            format = member->pixelFormat;
            member->page = file;
            member->pagePlace = place++;
            member->pageExt = ext;
        }
        if (place < 2) {
            problems.push_back(where + ": a page holds two images or more");
        }
        for (const ImageRow& row : rows) {
            // Page files and image files get the same size suffixes, so a page named like a stem
            // could claim the same file name as that image.
            if (row.stem == file) {
                problems.push_back(where + ": the page's name " + file + " is an image's stem");
            }
        }
    }
}

} // namespace

std::string ImageRow::fileName(int resolution) const {
    // Any resolution other than kLarge gets the small suffix. For stem "a" with ext "png" and no
    // page, kSmall gives "a_640_960.png".
    return (page.empty() ? stem : page) + (resolution == kLarge ? "_1536_2048." : "_640_960.") + fileExt();
}

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    // An empty file still answers true with an empty text; only a file that cannot be opened
    // answers false.
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool writeIfChanged(const std::string& path, const std::string& text) {
    std::string old;
    // A missing or unreadable old file is no error here; it just means the text has to be written.
    if (readText(path, old) && old == text) {
        return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // returned below. A failed open shows there too.
    out.close();
    return static_cast<bool>(out);
}

bool readImages(const std::string& catalogueDir, std::vector<ImageRow>& rows, Problems& problems) {
    Csv csv;
    const std::string path = catalogueDir + "/images.csv";
    if (!readCsv(path, csv, problems)) {
        return false;
    }
    // The caller's list may already hold problems from earlier reads, so success is judged by
    // whether it grew, not by whether it is empty.
    const size_t before = problems.size();
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        const std::string where = path + ":" + std::to_string(csv.lines[i]);
        ImageRow row;
        row.stem = csv.field(i, "stem");
        if (row.stem.empty()) {
            continue; // the placeholder id has no files
        }
        row.id = static_cast<int>(number(csv, i, "id", where, problems));
        row.ext = csv.field(i, "ext");
        row.quads = static_cast<int>(number(csv, i, "quads", where, problems));
        // An empty size becomes -1 rather than 0, the value hasFullSize() and layoutText take as
        // an image without a full picture.
        row.fullWidth = number(csv, i, "full_width", where, problems, -1);
        row.fullHeight = number(csv, i, "full_height", where, problems, -1);
        row.pixelFormat = static_cast<int>(number(csv, i, "pixel_format", where, problems));
        // readLayout uses this count as a vector size, so zero and negative counts must not get
        // into rows.
        if (row.quads < 1) {
            problems.push_back(where + ": an image needs at least one quad");
            continue;
        }
        rows.push_back(row);
    }
    // Runs after the loop because a page may name any image, whatever its position in images.csv.
    readPages(catalogueDir, rows, problems);
    return problems.size() == before;
}

std::vector<const ImageRow*> pageImages(const std::vector<ImageRow>& rows, const std::string& page) {
    std::vector<const ImageRow*> images;
    for (const ImageRow& row : rows) {
        // Images with a file of their own all have an empty page, so without the first test an
        // empty name would gather them as if they shared one. The pointers lead into rows and hold
        // only while that vector is not changed.
        if (!page.empty() && row.page == page) {
            images.push_back(&row);
        }
    }
    // The order comes from the list in atlases.csv, which need not follow the order of images.csv.
    std::sort(images.begin(), images.end(),
              [](const ImageRow* a, const ImageRow* b) { return a->pagePlace < b->pagePlace; });
    return images;
}

const ImageRow* findImage(const std::vector<ImageRow>& rows, const std::string& stem) {
    for (const ImageRow& row : rows) {
        if (row.stem == stem) {
            return &row;
        }
    }
    return nullptr;
}

bool readLayout(const std::string& path, const ImageRow& image, Layout& layout, Problems& problems) {
    Csv csv;
    if (!readCsv(path, csv, problems)) {
        return false;
    }
    const size_t before = problems.size();
    layout.small.assign(static_cast<size_t>(image.quads), QuadPlace{});
    layout.large.assign(static_cast<size_t>(image.quads), QuadPlace{});
    // Two counters per quad, small then large: quad 3 at the large resolution is counted in
    // seen[7].
    std::vector<int> seen(static_cast<size_t>(image.quads) * 2, 0);
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        const std::string where = path + ":" + std::to_string(csv.lines[i]);
        // An empty quad field becomes -1 and so fails the range check below instead of passing for
        // quad 0.
        const int quad = static_cast<int>(number(csv, i, "quad", where, problems, -1));
        const int resolution = static_cast<int>(number(csv, i, "resolution", where, problems));
        // This must come before the indexing below, which trusts both quad and resolution.
        if (quad < 0 || quad >= image.quads || (resolution != kSmall && resolution != kLarge)) {
            problems.push_back(where + ": quad " + std::to_string(quad) + " at resolution " +
                               std::to_string(resolution) + " is not one of " + image.stem + "'s");
            continue;
        }
        QuadPlace& q = (resolution == kLarge ? layout.large : layout.small)[static_cast<size_t>(quad)];
        q.x = number(csv, i, "x", where, problems);
        q.y = number(csv, i, "y", where, problems);
        q.w = number(csv, i, "w", where, problems);
        q.h = number(csv, i, "h", where, problems);
        q.ox = number(csv, i, "offset_x", where, problems);
        q.oy = number(csv, i, "offset_y", where, problems);
        // Empty offsets and rotation read as 0, which is how layoutText leaves them for an image
        // without a full size.
        q.rotated = number(csv, i, "rotated", where, problems) != 0;
        ++seen[static_cast<size_t>(quad) * 2 + (resolution == kLarge ? 1 : 0)];
    }
    for (int q = 0; q < image.quads; ++q) {
        for (int r = 0; r < 2; ++r) {
            // A count of 0 is a missing row and 2 or more a repeated one. A repeated row has
            // overwritten the earlier place, so it is reported rather than accepted.
            if (seen[static_cast<size_t>(q) * 2 + size_t(r)] != 1) {
                problems.push_back(path + ": quad " + std::to_string(q) + " at resolution " +
                                   std::to_string(r ? kLarge : kSmall) + " is given " +
                                   std::to_string(seen[static_cast<size_t>(q) * 2 + size_t(r)]) + " times, not once");
            }
        }
    }
    return problems.size() == before;
}

std::string layoutText(const ImageRow& image, const Layout& layout, const std::string& source) {
    std::ostringstream out;
    // The leading '#' makes readCsv skip this line, and the column names on the next one must stay
    // the ones readLayout asks for.
    out << "# " << image.stem << ": written by art-pack from " << source << "; edit that file, not this one\n";
    out << "quad,resolution,x,y,w,h,offset_x,offset_y,rotated\n";
    for (size_t q = 0; q < layout.small.size(); ++q) {
        for (int resolution : {kSmall, kLarge}) {
            const QuadPlace& p = layout.of(resolution)[q];
            out << q << "," << resolution << "," << format(p.x) << "," << format(p.y) << "," << format(p.w) << ","
                << format(p.h) << ",";
            if (image.hasFullSize()) {
                out << format(p.ox) << "," << format(p.oy) << "," << (p.rotated ? 1 : 0) << "\n";
            } else {
                // Together with the comma after h this makes three empty fields, so the row still
                // has the nine that the header names.
                out << ",,\n";
            }
        }
    }
    return out.str();
}

} // namespace art
