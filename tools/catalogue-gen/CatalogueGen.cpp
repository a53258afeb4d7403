// catalogue-gen SOURCE_DIR OUTPUT_DIR [LAYOUT_DIR]: turns the readable catalogue files of bundle-src/catalogue into
// the generated C++ tables of game/resources (RES_DATA, the resource packs, the element names and scene constants).
// The quad layouts are read from LAYOUT_DIR/<stem>.csv (default SOURCE_DIR/layouts), where the build's art-pack
// writes them.
// The same files drive the sample-bundle generator, so the program and its bundle cannot disagree.
// Exit status: 0 written, 1 the sources are incomplete or inconsistent (every problem is printed), 2 usage.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> problems;

void problem(const std::string& text) {
    problems.push_back(text);
}

// ---- reading

using Row = std::map<std::string, std::string>;

// rows and lines grow together in readTable: lines[i] is the line in the file that rows[i] came
// from, counted from 1 with comments and blank lines included. The field readers index both with
// the same i to name the place of a problem.
struct Table {
    std::string file;
    std::vector<Row> rows;
    std::vector<int> lines;
};

// Keeps empty parts, since the CSV reader counts fields: "a,,b" gives three parts. Empty text
// gives no parts. Callers that split lists at blanks skip the empty parts themselves, so two
// blanks in a row do no harm there.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    // getline reports no part after a final separator, so "a,b," would come out as two parts.
    // Adding the empty last one makes three, and a row whose last column is blank still matches
    // the header's length.
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

// Reads the bytes as they are, line ends included; run strips those from the end of the charset
// text.
bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

// A CSV file: lines starting with '#' are comments, the first other line names the columns; no quoting.
bool readTable(const std::string& path, Table& table, bool required) {
    table.file = path;
    std::ifstream in(path);
    if (!in) {
        // An optional file that is absent is no problem: the caller sees false and goes on with
        // its defaults. The result speaks only of opening the file; rows with faults are noted in
        // problems and still give true.
        if (required) {
            problem(path + ": cannot be read");
        }
        return false;
    }
    std::vector<std::string> header;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A file with CRLF line ends would otherwise carry the '\r' into the last column's name
        // and values, and lookups of that column would find nothing.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields = split(line, ',');
        // An empty header means that no column line has been seen yet. Blank lines and comments
        // are passed over before this point, so the header may follow a block of comments.
        if (header.empty()) {
            header = fields;
            continue;
        }
        // A row of the wrong length is dropped whole, because its values can't be matched to
        // columns. This check also keeps fields[i] in range in the loop below, which runs over the
        // header.
        if (fields.size() != header.size()) {
            problem(path + ":" + std::to_string(number) + ": " + std::to_string(fields.size()) + " fields, " +
                    std::to_string(header.size()) + " expected");
            continue;
        }
        Row row;
        for (size_t i = 0; i < header.size(); ++i) {
            row[header[i]] = fields[i];
        }
        table.rows.push_back(row);
        table.lines.push_back(number);
    }
    return true;
}

// The whole text must be a number: "12" passes, while "12a" and empty text fail. value may be
// changed even when the result is false, so callers must look at the result first. A number too
// large for long is clamped by strtol, and callers check their own ranges.
bool toInt(const std::string& text, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

bool toFloat(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and overflow gives infinity. None of these can be written
    // as a float literal by number, so they are refused here.
    return *end == '\0' && std::isfinite(value);
}

// Reads an integer field, noting a problem when it is missing or malformed.
long intField(const Table& t, size_t i, const std::string& column, long fallback = 0) {
    long value = 0;
    auto it = t.rows[i].find(column);
    // An absent column and an empty field are treated like malformed text. The fallback lets a
    // caller choose a value that its own range check will refuse, as readImages does with -1 for a
    // quad.
    if (it == t.rows[i].end() || !toInt(it->second, value)) {
        problem(t.file + ":" + std::to_string(t.lines[i]) + ": " + column + " is not a whole number");
        return fallback;
    }
    return value;
}

double floatField(const Table& t, size_t i, const std::string& column) {
    double value = 0;
    auto it = t.rows[i].find(column);
    if (it == t.rows[i].end() || !toFloat(it->second, value)) {
        problem(t.file + ":" + std::to_string(t.lines[i]) + ": " + column + " is not a number");
        return 0;
    }
    return value;
}

// For optional or text columns: an absent column reads as empty text and notes no problem, unlike
// intField and floatField.
std::string field(const Table& t, size_t i, const std::string& column) {
    auto it = t.rows[i].find(column);
    return it == t.rows[i].end() ? std::string() : it->second;
}

// ---- the model

enum Type { IMAGE = 0, SOUND = 2, MUSIC = 3, BINARY = 5, STRINGS = 6, ELEMENT = 7, TRUETYPE = 8 };

// x, y, w and h are the rectangle inside the image file, ox and oy its place in the untrimmed
// picture. All are in the pixels of the variant that owns the quad, so the large variant has its
// own, bigger numbers.
struct Quad {
    double x = 0, y = 0, w = 0, h = 0, ox = 0, oy = 0;
    bool rotated = false;
};

// One file of a resource. Images use resolution 2 for the _640_960 file and 5 for the _1536_2048
// file; element trees use 2, sounds and fonts 0, and files.csv names its own. quads is filled for
// images with files and stays empty for the rest.
struct Variant {
    std::string path;
    int resolution = 0;
    std::vector<Quad> quads;
};

// One font file of a TRUETYPE resource. resource is the id of the binary resource that holds the
// file, which check verifies; ranges are code points with both ends included, and may be empty.
struct FontFile {
    long resource = 0;
    double size = 0;
    std::vector<std::pair<unsigned long, unsigned long>> ranges;
};

// One catalogue row of any type, with the image and font fields left at their defaults for other
// types. type stays -1 until define sets it, so a comparison such as type != ELEMENT also refuses
// an id that no table has defined.
struct Resource {
    bool defined = false;
    int type = -1;
    std::string name; // stem or file name, for comments
    std::vector<Variant> variants;
    // images
    bool placeholder = false;
    int pixelFormat = 0;
    int fileFormat = 0;
    long quadCount = 0;
    // -1 stands for no full size. defaultLayout then lays its grid over 64 x 64, and
    // writeQuadArrays writes -1 into the record.
    double fullWidth = -1, fullHeight = -1;
    bool hasOffsets = true;
    // fonts
    int style = 0, shadowX = 0, shadowY = 0;
    double shadowParameter = 0, leading = 0;
    std::string systemFont;
    long systemFontSize = 0;
    std::vector<FontFile> files;
};

// Indexed by resource id, which is also the row number in the generated RES_DATA. Ids that no
// table has defined remain as undefined records until check reports them.
std::vector<Resource> resources;

// Claims an id for a type and returns its record, or null after noting a problem. The same id with
// the same type gives the same record again, which readFiles needs to add a second variant. The
// pointer lasts until the next call of define, as growing the vector may move the records.
Resource* define(long id, int type, const std::string& where) {
    // The upper bound keeps a mistyped id from growing the vector to a huge size. It also refuses
    // the clamped value that toInt gives for a number beyond the range of long.
    if (id < 0 || id > 100000) {
        problem(where + ": id " + std::to_string(id) + " is out of range");
        return nullptr;
    }
    // Ids may come in any order and from different tables, so the vector grows to the highest one
    // seen. If 3 comes first, records 0 to 2 are made undefined and wait for their own rows.
    if (static_cast<size_t>(id) >= resources.size()) {
        resources.resize(static_cast<size_t>(id) + 1);
    }
    Resource& r = resources[static_cast<size_t>(id)];
    if (r.defined && r.type != type) {
        problem(where + ": id " + std::to_string(id) + " is defined twice");
        return nullptr;
    }
    r.defined = true;
    r.type = type;
    return &r;
}

// The number goes into the image's generated info record. An unknown extension returns the number
// of png, but the noted problem stops the run before anything is written.
int fileFormatOf(const std::string& ext, const std::string& where) {
    if (ext == "png") {
        return 0;
    }
    if (ext == "jpeg" || ext == "jpg") {
        return 1;
    }
    if (ext == "raw") {
        return 4;
    }
    if (ext == "webp") {
        return 5;
    }
    problem(where + ": unknown image extension '" + ext + "'");
    return 0;
}

// The layout used until an image has a layout file: a grid of equal cells over the full picture, the quads
// upright and placed where their cell lies in the picture. The 1536 x 2048 variant is the same doubled.
std::vector<Quad> defaultLayout(long count, double fullWidth, double fullHeight, double factor) {
    const double width = fullWidth > 0 ? fullWidth : 64, height = fullHeight > 0 ? fullHeight : 64;
    // The grid is about as wide as it is high in cells, with rows rounded up so that all quads
    // fit. For 5 quads over 100 x 60: 3 columns, (5 + 2) / 3 = 2 rows, cells of 33 x 30. count
    // must be at least 1, or the row count would divide by zero.
    const long columns = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count))));
    const long rows = (count + columns - 1) / columns;
    // Cells are cut down to whole pixels before the factor is applied, so the large variant is
    // exactly twice the small one. The lower bound of 1 keeps a cell from vanishing when there are
    // more columns or rows than pixels.
    const double cellW = std::max(1.0, std::floor(width / static_cast<double>(columns)));
    const double cellH = std::max(1.0, std::floor(height / static_cast<double>(rows)));
    std::vector<Quad> quads(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        Quad& q = quads[static_cast<size_t>(i)];
        // Quads run left to right, then down. In the grid of 5 over 100 x 60, quad 4 is in column
        // 1 of row 1 and starts at 33, 30; with factor 2 it starts at 66, 60.
        q.x = q.ox = static_cast<double>(i % columns) * cellW * factor;
        q.y = q.oy = static_cast<double>(i / columns) * cellH * factor;
        q.w = cellW * factor;
        q.h = cellH * factor;
    }
    return quads;
}

// Defines the images and gives each one with files a small and a large variant, in that order. The
// default layout is made first and layout rows are then laid over it, so an image can be built
// before its layout file exists or while that file is incomplete.
void readImages(const std::string& dir, const std::string& layoutDir) {
    Table t;
    readTable(dir + "/images.csv", t, true);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const std::string where = t.file + ":" + std::to_string(t.lines[i]);
        Resource* r = define(intField(t, i, "id"), IMAGE, where);
        if (!r) {
            continue;
        }
        const std::string stem = field(t, i, "stem");
        r->name = stem;
        if (stem.empty()) {
            // A placeholder: two entries without files, never loaded.
            r->placeholder = true;
            r->variants = {Variant{"", 2, {}}, Variant{"", 5, {}}};
            continue;
        }
        const std::string ext = field(t, i, "ext");
        r->fileFormat = fileFormatOf(ext, where);
        r->pixelFormat = static_cast<int>(intField(t, i, "pixel_format"));
        r->quadCount = intField(t, i, "quads");
        // The count is set to 1 after the problem so that reading can go on: defaultLayout would
        // divide by zero for 0 and can't size its vector for a negative count.
        if (r->quadCount < 1 || r->quadCount > 65536) {
            problem(where + ": an image needs 1 to 65536 quads");
            r->quadCount = 1;
        }
        if (field(t, i, "full_width").empty() != field(t, i, "full_height").empty()) {
            problem(where + ": give both parts of the full size or neither");
        }
        // The width alone decides, because the check above has already noted a problem when just
        // one of the two is given.
        if (!field(t, i, "full_width").empty()) {
            r->fullWidth = floatField(t, i, "full_width");
            r->fullHeight = floatField(t, i, "full_height");
        } else {
            r->hasOffsets = false; // no untrimmed picture: no offsets and no rotation flags
        }
        // With factor 2 the large file's default quads are twice the small one's, while
        // r->fullWidth and r->fullHeight keep the small size. writeQuadArrays doubles the full
        // size for the large variant when it writes the record.
        Variant small{stem + "_640_960." + ext, 2, defaultLayout(r->quadCount, r->fullWidth, r->fullHeight, 1)};
        Variant large{stem + "_1536_2048." + ext, 5, defaultLayout(r->quadCount, r->fullWidth, r->fullHeight, 2)};
        // A layout file replaces the quads it lists; the others keep the default layout.
        Table layout;
        if (readTable(layoutDir + "/" + stem + ".csv", layout, false)) {
            for (size_t k = 0; k < layout.rows.size(); ++k) {
                const std::string at = layout.file + ":" + std::to_string(layout.lines[k]);
                // The fallback -1 makes a malformed quad number fail the range check below. With
                // the usual 0 the row would be taken for quad 0. A malformed resolution falls back
                // to 0, which is neither 2 nor 5, and is refused as well.
                const long quad = intField(layout, k, "quad", -1);
                const long resolution = intField(layout, k, "resolution");
                if (quad < 0 || quad >= r->quadCount || (resolution != 2 && resolution != 5)) {
                    problem(at + ": quad " + std::to_string(quad) + " at resolution " + std::to_string(resolution) +
                            " is not one of the image's");
                    continue;
                }
                // The row replaces the quad as a whole, so nothing of the default grid is left in
                // it. For an image without a full size, the offsets stay 0 and are not written.
                Quad q;
                q.x = floatField(layout, k, "x");
                q.y = floatField(layout, k, "y");
                q.w = floatField(layout, k, "w");
                q.h = floatField(layout, k, "h");
                if (q.w < 0 || q.h < 0) {
                    problem(at + ": a quad cannot have a negative size");
                }
                // Offsets have a meaning only relative to an untrimmed picture. With a full size
                // they are required columns; without one they must be empty, so that a value the
                // program would never receive is reported instead of lost.
                if (r->hasOffsets) {
                    q.ox = floatField(layout, k, "offset_x");
                    q.oy = floatField(layout, k, "offset_y");
                    q.rotated = intField(layout, k, "rotated") != 0;
                } else if (!field(layout, k, "offset_x").empty() || !field(layout, k, "rotated").empty()) {
                    problem(at + ": an image without a full size has no offsets or rotation flags");
                }
                (resolution == 2 ? small : large).quads[static_cast<size_t>(quad)] = q;
            }
        }
        // small and large are copied here, so layout rows have to be applied before this line. The
        // order matters too: readPages takes variants[0] for the small file and variants[1] for
        // the large one.
        r->variants = {small, large};
    }
}

// Images drawn together share one file, a page (atlases.csv, optional): their entries name the page's file, their
// quads lie where art-pack set them in it, and the loader gives them one texture. A page holds two images or more of
// one pixel format, each image is in one page at most, and the page's name is no image's stem.
void readPages(const std::string& dir) {
    Table t;
    if (!readTable(dir + "/atlases.csv", t, false)) {
        return;
    }
    // Lives across all rows of the table, so it catches an image named in two pages as well as one
    // named twice in the same page.
    std::set<long> placed;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const std::string where = t.file + ":" + std::to_string(t.lines[i]);
        const std::string file = field(t, i, "file");
        const std::string ext = field(t, i, "ext");
        const int fileFormat = fileFormatOf(ext, where);
        if (file.empty()) {
            problem(where + ": a page needs a file name");
            continue;
        }
        std::vector<Resource*> members;
        for (const std::string& text : split(field(t, i, "images"), ' ')) {
            long id = -1;
            if (text.empty()) {
                continue;
            }
            // The bounds are tested before the vector is indexed. Placeholders are refused because
            // they have no files, and the pixel format and paths set below would mean nothing for
            // them.
            if (!toInt(text, id) || id < 0 || static_cast<size_t>(id) >= resources.size() ||
                resources[static_cast<size_t>(id)].type != IMAGE || resources[static_cast<size_t>(id)].placeholder) {
                problem(where + ": '" + text + "' is not an image with files");
                continue;
            }
            if (!placed.insert(id).second) {
                problem(where + ": image " + text + " is in two pages");
                continue;
            }
            Resource& r = resources[static_cast<size_t>(id)];
            // The image is still added after this problem, so that the count below doesn't report
            // a second mistake for the same row.
            if (!members.empty() && r.pixelFormat != members.front()->pixelFormat) {
                problem(where + ": image " + text + " has another pixel format than the page's first");
            }
            members.push_back(&r);
        }
        if (members.size() < 2) {
            problem(where + ": a page holds two images or more");
        }
        // Page files are named by the same pattern as image files: a page "menu" of type png would
        // be menu_640_960.png, the very file of an image with the stem "menu".
        for (const Resource& r : resources) {
            if (r.type == IMAGE && r.name == file) {
                problem(where + ": the page's name " + file + " is an image's stem");
            }
        }
        for (Resource* r : members) {
            // The page may have another extension than the images had on their own, so the format
            // has to change along with the paths. The members then name the same two files.
            r->fileFormat = fileFormat;
            r->variants[0].path = file + "_640_960." + ext;
            r->variants[1].path = file + "_1536_2048." + ext;
        }
    }
}

// The name serves twice: with ".pb" it is the file, and by itself it becomes a C++ namespace in
// the generated element names. A tree with named parts therefore needs a name that is an
// identifier.
void readElementTrees(const std::string& dir) {
    Table t;
    readTable(dir + "/element_trees.csv", t, true);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        Resource* r = define(intField(t, i, "id"), ELEMENT, t.file + ":" + std::to_string(t.lines[i]));
        if (r) {
            r->name = field(t, i, "name");
            r->variants = {Variant{r->name + ".pb", 2, {}}};
        }
    }
}

void readSounds(const std::string& dir) {
    Table t;
    readTable(dir + "/sounds.csv", t, true);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const std::string where = t.file + ":" + std::to_string(t.lines[i]);
        const std::string kind = field(t, i, "kind");
        // Tested before define, so a row of unknown kind claims no id. Its id may then be reported
        // as missing too, which goes away when the kind is corrected.
        if (kind != "sound" && kind != "music") {
            problem(where + ": kind must be sound or music");
            continue;
        }
        Resource* r = define(intField(t, i, "id"), kind == "music" ? MUSIC : SOUND, where);
        if (r) {
            r->name = field(t, i, "name");
            r->variants = {Variant{r->name + ".caf", 0, {}}};
        }
    }
}

void readFiles(const std::string& dir) {
    Table t;
    readTable(dir + "/files.csv", t, true);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const std::string where = t.file + ":" + std::to_string(t.lines[i]);
        const std::string kind = field(t, i, "kind");
        if (kind != "binary" && kind != "strings") {
            problem(where + ": kind must be binary or strings");
            continue;
        }
        Resource* r = define(intField(t, i, "id"), kind == "strings" ? STRINGS : BINARY, where);
        if (r) {
            r->name = field(t, i, "file");
            // Added to the list, not assigned as in the other readers: two rows with the same id
            // and kind describe one resource in two resolutions. check refuses a third.
            r->variants.push_back(Variant{field(t, i, "file"), static_cast<int>(intField(t, i, "resolution")), {}});
        }
    }
}

void readFonts(const std::string& dir) {
    Table t;
    readTable(dir + "/fonts.csv", t, true);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        Resource* r = define(intField(t, i, "id"), TRUETYPE, t.file + ":" + std::to_string(t.lines[i]));
        if (!r) {
            continue;
        }
        r->name = field(t, i, "path");
        r->variants = {Variant{r->name, 0, {}}};
        r->style = static_cast<int>(intField(t, i, "style"));
        r->shadowX = static_cast<int>(intField(t, i, "shadow_x"));
        r->shadowY = static_cast<int>(intField(t, i, "shadow_y"));
        r->shadowParameter = floatField(t, i, "shadow_parameter");
        r->leading = floatField(t, i, "leading");
        r->systemFont = field(t, i, "system_font");
        r->systemFontSize = intField(t, i, "system_font_size");
    }
    // The second table refers to fonts by id, so all fonts must be defined first. The files are
    // kept in the order of their rows, and the generated code adds them to the font in that order.
    Table files;
    readTable(dir + "/font_files.csv", files, true);
    for (size_t i = 0; i < files.rows.size(); ++i) {
        const std::string where = files.file + ":" + std::to_string(files.lines[i]);
        const long font = intField(files, i, "font");
        if (font < 0 || static_cast<size_t>(font) >= resources.size() || resources[font].type != TRUETYPE) {
            problem(where + ": font " + std::to_string(font) + " is not in fonts.csv");
            continue;
        }
        FontFile f;
        f.resource = intField(files, i, "resource");
        f.size = floatField(files, i, "size");
        for (const std::string& range : split(field(files, i, "ranges"), ' ')) {
            if (range.empty()) {
                continue;
            }
            const size_t dash = range.find('-');
            char* end1 = nullptr;
            char* end2 = nullptr;
            // Without a dash, dash is npos, first is the whole text and last repeats it: "41" is
            // the single code point 0x41. "0600-06FF" gives 0x600 to 0x6FF.
            const std::string first = range.substr(0, dash);
            const std::string last = dash == std::string::npos ? first : range.substr(dash + 1);
            const unsigned long a = std::strtoul(first.c_str(), &end1, 16);
            const unsigned long b = std::strtoul(last.c_str(), &end2, 16);
            // Both ends must be present and be hexadecimal to their last character, in rising
            // order and no higher than the last Unicode code point. So "0600-", "06G0" and
            // "06FF-0600" are all refused.
            if (first.empty() || last.empty() || *end1 || *end2 || a > b || b > 0x10FFFF) {
                problem(where + ": '" + range + "' is not a code-point range like 0600-06FF");
                continue;
            }
            f.ranges.emplace_back(a, b);
        }
        resources[font].files.push_back(f);
    }
}

// ---- checking

struct Pack {
    std::string name;
    std::vector<long> ids;
};

struct Name {
    long tree;
    std::string text;
};

struct Scene {
    std::string constant;
    long value;
    long tree;
};

// Used for names that go into the generated C++ as they are. It tests the characters only, and
// does not know the language's reserved words.
bool isIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) {
        return false;
    }
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Tests what one table can't tell by itself: gaps between ids, references between tables and names
// used twice. It runs after all readers, and the writers depend on it, as they index resources by
// the ids in packs, names and scenes without testing them again.
void check(const std::vector<Pack>& packs, const std::vector<Name>& names, const std::vector<Scene>& scenes) {
    for (size_t id = 0; id < resources.size(); ++id) {
        // RES_DATA is written by position, so a gap would shift the rows after it. With ids 0, 1
        // and 3, the vector has four records and 2 is reported. An undefined record is spared the
        // variant check below, which would report it a second time.
        if (!resources[id].defined) {
            problem("resource " + std::to_string(id) + " is missing: ids run from 0 without gaps");
        }
        const Resource& r = resources[id];
        if (r.defined && (r.variants.empty() || r.variants.size() > 2)) {
            problem("resource " + std::to_string(id) + " has " + std::to_string(r.variants.size()) +
                    " variants; one or two expected");
        }
        for (const FontFile& f : r.files) {
            // Done here and not in readFonts, so the order in which the tables are read doesn't
            // matter for this reference.
            if (f.resource < 0 || static_cast<size_t>(f.resource) >= resources.size() ||
                resources[f.resource].type != BINARY) {
                problem("font " + std::to_string(id) + " takes its file from " + std::to_string(f.resource) +
                        ", which is no binary resource");
            }
        }
        if (r.type == TRUETYPE && r.files.empty()) {
            problem("font " + std::to_string(id) + " has no files");
        }
    }
    // Exactly one is needed: catalogueSource writes a static_assert for each strings resource
    // against the same constant, and two different ids could not both match it.
    const auto strings = std::count_if(resources.begin(), resources.end(),
                                       [](const Resource& r) { return r.defined && r.type == STRINGS; });
    if (strings != 1) {
        problem("the catalogue holds " + std::to_string(strings) +
                " strings resources; the engine reads texts from one");
    }
    std::set<std::string> packNames;
    std::map<long, std::string> packOf;
    for (const Pack& p : packs) {
        if (!isIdentifier(p.name) || !packNames.insert(p.name).second) {
            problem("pack name '" + p.name + "' is not a new identifier");
        }
        for (long id : p.ids) {
            if (id < 0 || static_cast<size_t>(id) >= resources.size() || resources[id].placeholder) {
                // emplace leaves the first entry in place when the id is already known, so packOf
                // still gives the earlier pack for the message. An id listed twice in one pack is
                // reported as well, with the same name on both sides.
                problem("pack " + p.name + " holds " + std::to_string(id) + ", which cannot be loaded");
            } else if (!packOf.emplace(id, p.name).second) {
                problem("resource " + std::to_string(id) + " is in " + packOf[id] + " and in " + p.name);
            }
        }
    }
    std::set<std::pair<long, std::string>> seen;
    for (const Name& n : names) {
        if (n.tree < 0 || static_cast<size_t>(n.tree) >= resources.size() || resources[n.tree].type != ELEMENT) {
            // A name must be unique within its tree, since it becomes a constant in that tree's
            // namespace. Two trees may share a name.
            problem("name '" + n.text + "' belongs to " + std::to_string(n.tree) + ", which is no element tree");
        } else if (!seen.emplace(n.tree, n.text).second) {
            // The prefix is part of the test, because the constant carries it: "1up" is allowed as
            // N_1up, while "one-up" is refused.
            problem("tree " + std::to_string(n.tree) + " names '" + n.text + "' twice");
        } else if (!isIdentifier("N_" + n.text)) {
            problem("name '" + n.text + "' makes no identifier");
        }
    }
    std::set<std::string> constants;
    for (const Scene& s : scenes) {
        // Scene constants of all trees stand side by side in one header without namespaces, so
        // they must differ across the whole table. Their values may repeat from tree to tree.
        if (!isIdentifier(s.constant) || !constants.insert(s.constant).second) {
            problem("scene constant '" + s.constant + "' is not a new identifier");
        }
        if (s.tree < 0 || static_cast<size_t>(s.tree) >= resources.size() || resources[s.tree].type != ELEMENT) {
            problem("scene constant " + s.constant + " names " + std::to_string(s.tree) + ", no element tree");
        }
    }
}

// ---- writing

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string number(double v) {
    std::ostringstream s;
    // Nine significant digits are enough to bring back the same float when the generated code is
    // compiled.
    s.precision(9);
    s << v;
    std::string text = s.str();
    // A float literal needs a point or an exponent before its suffix: 64 becomes "64.0f" because
    // "64f" does not compile, while 0.5 gives "0.5f" and 1e+10 gives "1e+10f".
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text + "f";
}

const char* kBanner =
    "// Generated by tools/catalogue-gen from bundle-src/catalogue: edit those files, not this one.\n";

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, so that an error which shows up when the last bytes are flushed is
    // noticed as well. A file that could not be opened also ends up here, since its stream has
    // already failed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "catalogue-gen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string catalogueHeader(size_t quadsPerResolution, size_t entries) {
    std::ostringstream h;
    h << "#pragma once\n" << kBanner;
    h << "// The resource catalogue: row i of RES_DATA describes resource id i. The rows, their entries, texts and\n"
         "// info records live for the whole process and never change after static initialisation.\n\n"
         "#include \"kaframework/core/ResourceRecords.h\"\n\n";
    h << "constexpr int RES_COUNT = " << resources.size() << ";\n";
    h << "constexpr int RES_ENTRY_COUNT = " << entries << ";\n";
    h << "constexpr int RES_QUADS_PER_RESOLUTION = " << quadsPerResolution << ";\n\n";
    h << "extern const ResRecord RES_DATA[RES_COUNT];\n\n";
    h << "// RES_DATA with its texts made: safe to call from other static initialisers (the texts are otherwise made\n"
         "// before main).\n"
         "const ResRecord* resData();\n\n";
    h << "// The 92 characters of the font collections' charset text (not read by the loader).\n"
         "extern const char* const RES_FONT_CHARSET;\n";
    return h.str();
}

std::string packsHeader(const std::vector<Pack>& packs) {
    std::ostringstream h;
    h << "#pragma once\n" << kBanner;
    h << "// The resource packs: constant id lists ending with -1 that screens hand to the resource manager.\n\n";
    for (const Pack& p : packs) {
        // One place more than the pack has ids, for the closing -1. catalogueSource defines the
        // array with the same size, and the two must change together.
        h << "extern const int " << p.name << "[" << p.ids.size() + 1 << "];\n";
    }
    h << "\nstruct ResourcePackInfo {\n    const char* name;\n    const int* ids;\n};\n";
    h << "constexpr int RESOURCE_PACK_COUNT = " << packs.size() << ";\n";
    h << "// Every pack by name, in the order of the catalogue file.\n";
    h << "extern const ResourcePackInfo RESOURCE_PACKS[RESOURCE_PACK_COUNT];\n";
    return h.str();
}

std::string scenesHeader(const std::vector<Scene>& scenes) {
    std::ostringstream h;
    h << "#pragma once\n" << kBanner;
    h << "// Scene numbers inside the catalogue's element trees (the tree is named in the comment).\n\n";
    for (const Scene& s : scenes) {
        // The tree's name is looked up without a test: check has already refused scenes whose tree
        // is no element tree.
        h << "constexpr int " << s.constant << " = " << s.value << "; // tree " << s.tree << " "
          << resources[s.tree].name << "\n";
    }
    return h.str();
}

std::string namesHeader(const std::vector<Name>& names) {
    std::ostringstream h;
    h << "#pragma once\n" << kBanner;
    h << "// One text constant per named part of each element tree of the catalogue, grouped by tree:\n"
         "// ElementNames::<tree>::N_<part name>. Made at static initialisation and never freed.\n\n"
         "class KaString;\n\nnamespace ElementNames {\n";
    // A namespace is opened whenever the tree changes, so the names must come sorted by tree, as
    // run leaves them. -1 means none is open yet, which can't be mistaken for a tree because check
    // refuses negative ids.
    long tree = -1;
    for (const Name& n : names) {
        if (n.tree != tree) {
            if (tree >= 0) {
                h << "} // namespace " << resources[tree].name << "\n";
            }
            tree = n.tree;
            h << "\n// " << tree << " " << resources[tree].name << ".pb\nnamespace " << resources[tree].name << " {\n";
        }
        h << "extern KaString* const N_" << n.text << ";\n";
    }
    if (tree >= 0) {
        h << "} // namespace " << resources[tree].name << "\n";
    }
    h << "\n} // namespace ElementNames\n\n";
    h << "struct ElementNameInfo {\n    int tree;\n    const char* text;\n    KaString* const* constant;\n};\n";
    h << "constexpr int ELEMENT_NAME_COUNT = " << names.size() << ";\n";
    h << "// Every name constant with its tree, in creation order.\n";
    h << "extern const ElementNameInfo ELEMENT_NAMES[ELEMENT_NAME_COUNT];\n";
    return h.str();
}

// Writes the data of one image variant: four floats a quad for the rectangles and, where there are
// offsets, two floats and a flag. The arrays share one quad order and come before the record that
// points to them. The id and variant number in their names keep them apart, as in kRects12_1 for
// the large file of image 12.
void writeQuadArrays(std::ostringstream& c, size_t id, size_t v, const Resource& r) {
    const Variant& var = r.variants[v];
    c << "const float kRects" << id << "_" << v << "[] = {";
    for (size_t q = 0; q < var.quads.size(); ++q) {
        const Quad& quad = var.quads[q];
        c << (q ? ", " : "") << number(quad.x) << ", " << number(quad.y) << ", " << number(quad.w) << ", "
          << number(quad.h);
    }
    c << "};\n";
    if (r.hasOffsets) {
        c << "const float kOffsets" << id << "_" << v << "[] = {";
        for (size_t q = 0; q < var.quads.size(); ++q) {
            c << (q ? ", " : "") << number(var.quads[q].ox) << ", " << number(var.quads[q].oy);
        }
        c << "};\n";
        c << "const uint8_t kRotated" << id << "_" << v << "[] = {";
        for (size_t q = 0; q < var.quads.size(); ++q) {
            c << (q ? ", " : "") << (var.quads[q].rotated ? 1 : 0);
        }
        c << "};\n";
    }
    // The catalogue gives the full size for the small file. A picture of 320 x 480 is written as
    // 640.0f and 960.0f for resolution 5, matching the doubled layout; an absent size stays -1 and
    // is not doubled.
    const double scale = var.resolution == 5 ? 2 : 1;
    c << "const ImageInfo kImage" << id << "_" << v << " = {-1, -1, " << r.pixelFormat << ", " << r.fileFormat
      << ", 1, 1, " << number(r.fullWidth > 0 ? r.fullWidth * scale : -1) << ", "
      << number(r.fullHeight > 0 ? r.fullHeight * scale : -1) << ", " << r.quadCount << ", kRects" << id << "_" << v
      << ", ";
    if (r.hasOffsets) {
        c << "kOffsets" << id << "_" << v << ", kRotated" << id << "_" << v;
    } else {
        c << "nullptr, nullptr";
    }
    c << "};\n";
}

// Builds the one generated source file. The order of its parts matters: info records come before
// the entries that point to them, entries before the path list, and the font records before the
// constant whose initialiser fills them.
std::string catalogueSource(const std::vector<Pack>& packs, const std::vector<Name>& names,
                            const std::string& charset) {
    std::ostringstream c;
    c << kBanner;
    c << "#include \"game/resources/ResourceCatalogue.h\"\n#include \"game/resources/ElementNames.h\"\n"
         "#include \"game/resources/ResourcePacks.h\"\n\n#include \"kaframework/core/Strings.h\"\n"
         "#include \"kaframework/ios/KaString.h\"\n\n#include <mutex>\n\n";
    // Ties the catalogue to the engine's own constant, so moving the strings resource to another
    // id stops the build of the program and not its texts at run time.
    for (size_t id = 0; id < resources.size(); ++id) {
        if (resources[id].type == STRINGS) {
            c << "// The engine addresses every text through the strings resource's id.\n"
              << "static_assert(STRINGS_RESOURCE == " << id
              << ", \"kaframework/core/Strings.h names another strings resource\");\n\n";
        }
    }
    c << "namespace {\n\n";
    c << "// Owned for the life of the process.\nKaString* text(const char* utf8) {\n"
         "    return kaAlloc<KaString>()->initWithUtf8(utf8, -1);\n}\n\n";
    c << "const ElementInfo kSerializedTree = {0};\n\n";
    // Info records and entry arrays.
    for (size_t id = 0; id < resources.size(); ++id) {
        const Resource& r = resources[id];
        c << "// " << id << " " << r.name << "\n";
        if (r.type == IMAGE && !r.placeholder) {
            for (size_t v = 0; v < r.variants.size(); ++v) {
                writeQuadArrays(c, id, v, r);
            }
        }
        if (r.type == TRUETYPE) {
            c << "TTFontInfo kFont" << id << ";\n";
        }
        c << (r.placeholder ? "// SET_IMG_MISSION_INFO: a placeholder without files\n" : "");
        // The entries are not const and start with a null path, since a KaString can't be made at
        // compile time. The generated build() sets the paths later.
        c << "ResEntry kEntries" << id << "[] = {";
        for (size_t v = 0; v < r.variants.size(); ++v) {
            c << (v ? ", " : "") << "{nullptr, " << r.type << ", " << r.variants[v].resolution << ", ";
            if (r.type == IMAGE && !r.placeholder) {
                c << "&kImage" << id << "_" << v;
            } else if (r.type == ELEMENT) {
                c << "&kSerializedTree";
            } else if (r.type == TRUETYPE) {
                c << "&kFont" << id;
            } else {
                c << "nullptr";
            }
            c << "}";
        }
        c << "};\n";
    }
    c << "\nstruct PathText {\n    ResEntry* entry;\n    const char* text;\n};\n\nconst PathText kPaths[] = {\n";
    // Lists where each path belongs, so that build() needs a single loop. Placeholders have empty
    // paths, are left out here and keep their null path.
    for (size_t id = 0; id < resources.size(); ++id) {
        for (size_t v = 0; v < resources[id].variants.size(); ++v) {
            if (!resources[id].variants[v].path.empty()) {
                c << "    {&kEntries" << id << "[" << v << "], " << quoted(resources[id].variants[v].path) << "},\n";
            }
        }
    }
    c << "};\n\n";
    // Kept in namespace-scope pointers: the font records' vectors are destroyed at exit, the texts are not.
    c << "KaString* charsetText = nullptr;\nKaString* emptyText = nullptr;\n\n";
    // Fonts are filled by generated statements because their file lists are vectors and their
    // texts are objects. All fonts share one charset text and one empty text, so these two are
    // made first.
    c << "void fillFonts() {\n    charsetText = text(RES_FONT_CHARSET);\n    emptyText = text(\"\");\n";
    for (size_t id = 0; id < resources.size(); ++id) {
        const Resource& r = resources[id];
        if (r.type != TRUETYPE) {
            continue;
        }
        const std::string f = "kFont" + std::to_string(id);
        c << "    " << f << ".style = " << r.style << ";\n";
        c << "    " << f << ".shadowOffsetX = " << r.shadowX << ";\n";
        c << "    " << f << ".shadowOffsetY = " << r.shadowY << ";\n";
        c << "    " << f << ".leading = " << number(r.leading) << ";\n";
        c << "    " << f << ".scale = 1.0f;\n";
        c << "    " << f << ".shadowParameter = " << number(r.shadowParameter) << ";\n";
        c << "    " << f << ".systemFontName = "
          << (r.systemFont.empty() ? std::string("nullptr") : "text(" + quoted(r.systemFont) + ")") << ";\n";
        c << "    " << f << ".systemFontSize = " << r.systemFontSize << ";\n";
        c << "    " << f << ".charset = charsetText;\n";
        for (const FontFile& file : r.files) {
            c << "    " << f << ".files.push_back({" << file.resource << ", 0, " << number(file.size)
              << ", emptyText, {";
            for (size_t k = 0; k < file.ranges.size(); ++k) {
                // std::hex stays in force on the stream, so std::dec has to follow: the next
                // file's resource id would otherwise be written in hexadecimal, 171 as ab. The
                // range 0600-06FF becomes {0x600, 0x6ff}.
                c << (k ? ", " : "") << "{0x" << std::hex << file.ranges[k].first << ", 0x" << file.ranges[k].second
                  << std::dec << "}";
            }
            c << "}});\n";
        }
    }
    c << "}\n\n";
    c << "void build() {\n    for (const PathText& p : kPaths) {\n        p.entry->path = text(p.text);\n    }\n"
         "    fillFonts();\n}\n\n";
    // Placed after the font records, as objects of one source file are initialised from top to
    // bottom and fillFonts adds to their vectors. RES_FONT_CHARSET follows below but is a plain
    // literal pointer, which is set before such initialisers run.
    c << "// The texts exist before main runs.\nconst ResRecord* const kBuiltAtStart = resData();\n\n} // "
         "namespace\n\n";
    c << "const char* const RES_FONT_CHARSET = " << quoted(charset) << ";\n\n";
    c << "const ResRecord RES_DATA[RES_COUNT] = {\n";
    // Rows carry no id; the position is the id. This holds because check has refused gaps.
    for (size_t id = 0; id < resources.size(); ++id) {
        c << "    {kEntries" << id << ", " << resources[id].variants.size() << "},\n";
    }
    c << "};\n\n";
    // call_once makes the texts a single time, whether the first caller is the constant above or
    // an initialiser in another source file.
    c << "const ResRecord* resData() {\n    static std::once_flag once;\n    std::call_once(once, build);\n"
         "    return RES_DATA;\n}\n\n";
    for (const Pack& p : packs) {
        // A const array at namespace scope would be private to its source file; the extern
        // declaration in the included ResourcePacks.h makes it visible to the others. The same
        // holds for the tables and name constants below.
        c << "const int " << p.name << "[" << p.ids.size() + 1 << "] = {";
        for (long id : p.ids) {
            c << id << ", ";
        }
        c << "-1};\n";
    }
    c << "\nconst ResourcePackInfo RESOURCE_PACKS[RESOURCE_PACK_COUNT] = {\n";
    for (const Pack& p : packs) {
        c << "    {" << quoted(p.name) << ", " << p.name << "},\n";
    }
    c << "};\n\n";
    // Groups the names just as namesHeader does, and needs the same sorted order, so that each
    // constant is defined in the namespace that declares it.
    long tree = -1;
    for (const Name& n : names) {
        if (n.tree != tree) {
            c << (tree >= 0 ? "} // namespace ElementNames::" + resources[tree].name + "\n" : "");
            tree = n.tree;
            c << "namespace ElementNames::" << resources[tree].name << " {\n";
        }
        c << "KaString* const N_" << n.text << " = text(" << quoted(n.text) << ");\n";
    }
    c << (tree >= 0 ? "} // namespace ElementNames::" + resources[tree].name + "\n" : "");
    c << "\nconst ElementNameInfo ELEMENT_NAMES[ELEMENT_NAME_COUNT] = {\n";
    for (const Name& n : names) {
        // The table stores the address of the constant, not its value, so it doesn't depend on the
        // text having been made already.
        c << "    {" << n.tree << ", " << quoted(n.text) << ", &ElementNames::" << resources[n.tree].name << "::N_"
          << n.text << "},\n";
    }
    c << "};\n";
    return c.str();
}

// Reads all the tables, checks them as a whole and then writes. Images must come before pages, and
// check must follow the last reader. The five files are written only when there are no problems,
// so faulty sources leave the earlier output as it was.
int run(const std::string& dir, const std::string& out, const std::string& layoutDir) {
    readImages(dir, layoutDir);
    readPages(dir);
    readElementTrees(dir);
    readSounds(dir);
    readFiles(dir);
    readFonts(dir);

    std::vector<Pack> packs;
    Table packTable;
    readTable(dir + "/packs.csv", packTable, true);
    for (size_t i = 0; i < packTable.rows.size(); ++i) {
        Pack p{field(packTable, i, "name"), {}};
        for (const std::string& id : split(field(packTable, i, "ids"), ' ')) {
            long value = 0;
            // An id that is not a number is noted and left out, while the pack itself is kept, so
            // its name and remaining ids are still checked.
            if (!id.empty() && toInt(id, value)) {
                p.ids.push_back(value);
            } else if (!id.empty()) {
                problem(packTable.file + ":" + std::to_string(packTable.lines[i]) + ": '" + id + "' is no id");
            }
        }
        packs.push_back(p);
    }
    std::vector<Name> names;
    Table nameTable;
    readTable(dir + "/element_names.csv", nameTable, true);
    for (size_t i = 0; i < nameTable.rows.size(); ++i) {
        names.push_back(Name{intField(nameTable, i, "tree"), field(nameTable, i, "name")});
    }
    // Grouped by tree, creation order kept inside each tree.
    std::stable_sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.tree < b.tree; });
    std::vector<Scene> scenes;
    Table sceneTable;
    readTable(dir + "/scenes.csv", sceneTable, true);
    for (size_t i = 0; i < sceneTable.rows.size(); ++i) {
        scenes.push_back(
            Scene{field(sceneTable, i, "constant"), intField(sceneTable, i, "scene"), intField(sceneTable, i, "tree")});
    }
    std::string charset;
    if (!readText(dir + "/charset.txt", charset)) {
        problem(dir + "/charset.txt: cannot be read");
    }
    // Editors end a file with a line break, which is not part of the charset and would break the
    // string literal that quoted makes of it.
    while (!charset.empty() && (charset.back() == '\n' || charset.back() == '\r')) {
        charset.pop_back();
    }
    check(packs, names, scenes);
    if (!problems.empty()) {
        for (const std::string& p : problems) {
            std::fprintf(stderr, "catalogue-gen: %s\n", p.c_str());
        }
        return 1;
    }

    size_t quads = 0, entries = 0;
    // Quads are counted once an image, not once a variant, as the constant is a number per
    // resolution: an image of 5 quads adds 5 quads and 2 entries. A placeholder adds its two
    // entries and no quads.
    for (const Resource& r : resources) {
        entries += r.variants.size();
        if (r.type == IMAGE && !r.placeholder) {
            quads += static_cast<size_t>(r.quadCount);
        }
    }
    bool ok = writeFile(out + "/ResourceCatalogue.h", catalogueHeader(quads, entries));
    // writeFile stands before "&& ok" so that it is called even after an earlier failure; each
    // file that can't be written is then named in the same run.
    ok = writeFile(out + "/ResourcePacks.h", packsHeader(packs)) && ok;
    ok = writeFile(out + "/SceneConstants.h", scenesHeader(scenes)) && ok;
    ok = writeFile(out + "/ElementNames.h", namesHeader(names)) && ok;
    ok = writeFile(out + "/ResourceCatalogue.cpp", catalogueSource(packs, names, charset)) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: catalogue-gen SOURCE_DIR OUTPUT_DIR [LAYOUT_DIR]\n");
        return 2;
    }
    return run(argv[1], argv[2], argc == 4 ? argv[3] : std::string(argv[1]) + "/layouts");
}
