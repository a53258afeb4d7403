#include "kaframework/ios/XMLDocument.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNestingScan.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

KaString* str(const char* s) {
    return KaString::createWithUtf8(s);
}

std::string utf8(const KaString* s) {
    return s ? s->getUtf8() : "(null)";
}

// Owns the document for the test's length; root() is null when the parse failed.
class Parsed {
public:
    explicit Parsed(const std::string& xml) : Parsed(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()))) {}
    explicit Parsed(KaData* data) : document_(kaAlloc<XMLDocument>()) {
        document_->init();
        ok_ = document_->parseData(data);
    }
    ~Parsed() { release(document_); }
    bool ok() const { return ok_; }
    XMLNode* root() const { return document_->root; }

private:
    XMLDocument* document_;
    bool ok_ = false;
};

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) {
        xml += "<n>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</n>";
    }
    return xml;
}

int treeDepth(const XMLNode* node) {
    int deepest = 0;
    for (XMLNode* child : *node->children()) {
        deepest = std::max(deepest, treeDepth(child));
    }
    return deepest + 1;
}

TEST(XMLDocument, BuildsTheTreeWithNamesAttributesAndChildrenInOrder) {
    Parsed doc("<?xml version=\"1.0\"?>\n<!-- level -->\n<level pack=\"3\" name=\"Blue\">"
               "<layer id=\"settings\"/><layer id=\"objects\"><rope/></layer></level>");
    ASSERT_TRUE(doc.ok());
    XMLNode* root = doc.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(utf8(root->name), "level");
    EXPECT_EQ(root->attributes()->count(), 2);
    EXPECT_EQ(utf8(root->stringAttr(str("name"), nullptr)), "Blue");
    ASSERT_EQ(root->children()->count(), 2);
    EXPECT_EQ(utf8(root->children()->objectAt(0)->stringAttr(str("id"), nullptr)), "settings");
    EXPECT_EQ(utf8(root->children()->objectAt(1)->children()->objectAt(0)->name), "rope");
    EXPECT_EQ(root->text, nullptr);
    EXPECT_STREQ(root->className(), "XMLNode");
}

// A node's children are held in one block made for all of them: grown ten slots at a time, a node of a hundred
// thousand children was copied over and over for a minute.
TEST(XMLDocument, AWideNodesChildrenAreHeldInOneBlock) {
    std::string xml = "<level>";
    for (int i = 0; i < 5000; ++i) {
        xml += "<pin/>";
    }
    xml += "</level>";
    Parsed doc(xml);
    ASSERT_TRUE(doc.ok());
    KaArray<XMLNode>* children = doc.root()->children();
    EXPECT_EQ(children->count(), 5000);
    EXPECT_EQ(children->capacity, 5000);
    // Children added later still find room.
    XMLNode* extra = kaAlloc<XMLNode>()->init();
    children->addObject(extra);
    release(extra);
    EXPECT_EQ(children->count(), 5001);
    EXPECT_EQ(children->objectAt(5000), extra);
}

TEST(XMLDocument, TextRules) {
    struct Case {
        const char* xml;
        const char* text;
        int children;
    } cases[] = {
        {"<t>  two  spaces\tand\nlines </t>", "  two  spaces\tand\nlines ", 0},
        {"<t>first<!-- c -->second</t>", "second", 0},
        {"<t>before<e/>after</t>", "(null)", 1},
        {"<t><![CDATA[a <b> & c]]></t>", "a <b> & c", 0},
        {"<t>a &amp; b &#65;</t>", "a & b A", 0},
        {"<t></t>", "(null)", 0},
        {"<t>\xC3\xA9t\xC3\xA9</t>", "\xC3\xA9t\xC3\xA9", 0},
    };
    for (const Case& c : cases) {
        Parsed doc(c.xml);
        ASSERT_TRUE(doc.ok()) << c.xml;
        EXPECT_EQ(utf8(doc.root()->text), c.text) << c.xml;
        EXPECT_EQ(doc.root()->children()->count(), c.children) << c.xml;
    }
}

TEST(XMLDocument, TypedGetters) {
    Parsed doc("<n i=\"12ab\" letters=\"ab\" big=\"9000000000\" neg=\"-7\" f=\"2.5\" t=\"true\" T=\"True\" one=\"1\" "
               "s=\"x\"/>");
    ASSERT_TRUE(doc.ok());
    const XMLNode* n = doc.root();
    EXPECT_EQ(n->intAttr(str("i"), 99), 12);
    EXPECT_EQ(n->intAttr(str("letters"), 99), 0);
    EXPECT_EQ(n->intAttr(str("missing"), 99), 99);
    EXPECT_EQ(n->int64Attr(str("big"), 1), 9000000000LL);
    EXPECT_EQ(n->int64Attr(str("neg"), 1), -7);
    EXPECT_EQ(n->int64Attr(str("letters"), 1), 0);
    EXPECT_EQ(n->int64Attr(str("missing"), -3), -3);
    EXPECT_FLOAT_EQ(n->floatAttr(str("f"), 0), 2.5f);
    EXPECT_FLOAT_EQ(n->floatAttr(str("missing"), 1.5f), 1.5f);
    EXPECT_TRUE(n->boolAttr(str("t"), false));
    EXPECT_FALSE(n->boolAttr(str("T"), true));
    EXPECT_FALSE(n->boolAttr(str("one"), true));
    EXPECT_TRUE(n->boolAttr(str("missing"), true));
    EXPECT_TRUE(n->hasAttr(str("s")));
    EXPECT_FALSE(n->hasAttr(str("missing")));
    KaString* fallback = str("fallback");
    EXPECT_EQ(n->stringAttr(str("missing"), fallback), fallback);
}

TEST(XMLDocument, SetAttributeStoresCopiesAndReplaces) {
    Parsed doc("<n a=\"1\"/>");
    ASSERT_TRUE(doc.ok());
    KaString* value = kaAlloc<KaString>()->initWithUtf8("2", -1);
    doc.root()->setAttribute(str("a"), value);
    doc.root()->setAttribute(str("b"), str("3"));
    EXPECT_EQ(value->retainCount, 1u);
    release(value);
    EXPECT_EQ(doc.root()->intAttr(str("a"), 0), 2);
    EXPECT_EQ(doc.root()->intAttr(str("b"), 0), 3);
    EXPECT_EQ(doc.root()->attributes()->count(), 2);
}

TEST(XMLDocument, FindChildIsDepthFirstInDocumentOrder) {
    Parsed doc("<r><a><x id=\"deep\"/></a><x id=\"direct\"/><b><x id=\"later\"/></b></r>");
    ASSERT_TRUE(doc.ok());
    const XMLNode* r = doc.root();
    EXPECT_EQ(utf8(r->findChildWithTagNameRecursively(str("x"), false)->stringAttr(str("id"), nullptr)), "direct");
    EXPECT_EQ(utf8(r->findChildWithTagNameRecursively(str("x"), true)->stringAttr(str("id"), nullptr)), "deep");
    EXPECT_EQ(r->findChildWithTagNameRecursively(str("r"), true), nullptr);
    EXPECT_EQ(r->findChildWithTagNameRecursively(str("none"), true), nullptr);
}

TEST(XMLDocument, BadInputFailsWithANullRootAndALogLine) {
    const std::string bad[] = {
        "",
        "   ",
        "<a>",
        "<a><b></a>",
        "<a x=\"1></a>",
        "<a x=1\"/>",
        "<a a=\"1\" a=\"2\"/>",
        "<a>text",
        "<a></b>",
        std::string("<a>\0</a>", 8),
        "<a><!-- unterminated",
        "\xEF\xBB\xBF<a>\xF0",
    };
    for (const std::string& xml : bad) {
        brixtest::LogCapture log;
        Parsed doc(xml);
        EXPECT_FALSE(doc.ok()) << xml;
        EXPECT_EQ(doc.root(), nullptr) << xml;
        EXPECT_TRUE(log.contains("XMLDocument")) << xml;
    }
    brixtest::LogCapture log;
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    EXPECT_FALSE(document->parseData(nullptr));
    release(document);
}

TEST(XMLDocument, SecondParseReplacesTheRootAndAFailedOneClearsIt) {
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    std::string first = "<first/>", second = "<second/>", broken = "<broken";
    ASSERT_TRUE(document->parseData(KaData::dataWithBytes(first.data(), static_cast<int>(first.size()))));
    XMLNode* kept = document->root;
    retain(kept);
    ASSERT_TRUE(document->parseData(KaData::dataWithBytes(second.data(), static_cast<int>(second.size()))));
    EXPECT_EQ(utf8(document->root->name), "second");
    EXPECT_EQ(utf8(kept->name), "first");
    release(kept);
    brixtest::LogCapture log;
    EXPECT_FALSE(document->parseData(KaData::dataWithBytes(broken.data(), static_cast<int>(broken.size()))));
    EXPECT_EQ(document->root, nullptr);
    release(document);
}

TEST(XMLDocument, ParsesAFileReadFromDisk) {
    const std::string path = brixtest::homePath("strings.xml");
    std::ofstream(path) << "<strings locales=\"en,de\"><s id=\"1\">Hello</s></strings>\n";
    Parsed doc(KaData::dataWithContentsOfFile(str(path.c_str())));
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(utf8(doc.root()->children()->objectAt(0)->text), "Hello");
}

TEST(XMLDocument, NestingIsLimitedBeforeTinyXmlRecursesIntoIt) {
    Parsed deepest(nested(XMLDocument::kMaxDepth));
    ASSERT_TRUE(deepest.ok());
    EXPECT_EQ(treeDepth(deepest.root()), XMLDocument::kMaxDepth);

    brixtest::LogCapture log;
    Parsed tooDeep(nested(XMLDocument::kMaxDepth + 1));
    EXPECT_FALSE(tooDeep.ok());
    EXPECT_TRUE(log.contains("nested deeper than 256"));
    // Far too deep for the stack if it were parsed: refused all the same.
    Parsed hostile(nested(100000));
    EXPECT_FALSE(hostile.ok());
}

// Text that looks like tags but is not read as tags must not count; tags TinyXML reads must.
TEST(XMLDocument, NestingScanFollowsTinyXmlsReadingOfTagLikeText) {
    struct Case {
        std::string xml;
        int depth;
    } cases[] = {
        {"<a><b/><c><d/></c></a>", 3},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<a x=\"<b><c>\" y='</a></a>'><b/></a>", 2},
        {"<a x=\"/>\"><b x=\"/>\"><c/></b></a>", 3},
        {"<?xml version=\"1.0\"?><a><b/></a>", 2},
        {"<!DOCTYPE a><a><?pi x?><b></b></a>", 2},
        {"<a/><b><c/></b>", 2},
        // A UTF-8 lead byte swallows the next byte: in a UTF-8 document "\xC3</b>" hides that end tag.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b>\xC3</b></a><c/>", 2},
        // But not in a comment, which is read a byte at a time: "\xD7-->" still ends it.
        {"<?xml><!--\xD7--><a><b/></a>", 2},
        // A character reference runs to the next ';' when digits lead back from it to a '#' (hex ones to an 'x'):
        // the quote, the end tags and the start tags in between are its text, and the elements around it nest.
        {"<a x='&#<b y='&#1;'></a>", 1},
        {"<r><a>&#</a></r><x>&#9;<b><c></c></b></a></r>", 4},
        {"<r><a>&#x</a></r><x>&#xA;<b/></a></r>", 3},
    };
    for (const Case& c : cases) {
        std::string padded = c.xml + std::string(xmlscan::kPadding, '\0');
        EXPECT_EQ(xmlscan::deepestNesting(padded.data(), c.xml.size(), 1000), c.depth) << c.xml;
        Parsed doc(c.xml);
        if (doc.ok() && doc.root()) {
            EXPECT_GE(c.depth, treeDepth(doc.root())) << c.xml;
        }
    }
}

// One element of n empty attributes (TinyXML reads them one by one, looking each up among the earlier ones).
std::string elementWithAttributes(int n, const std::string& tag = "e") {
    std::string xml = "<" + tag;
    for (int i = 0; i < n; ++i) {
        xml += " a" + std::to_string(i) + "=\"\"";
    }
    return xml + "/>";
}

// Refused before TinyXML sees the text: forty thousand empty attributes on one node took two minutes to parse.
TEST(XMLDocument, AttributesOfOneElementAreLimitedBeforeTinyXmlReadsThem) {
    Parsed most("<r>" + elementWithAttributes(XMLDocument::kMaxAttributes) + "</r>");
    ASSERT_TRUE(most.ok());
    EXPECT_EQ(most.root()->children()->objectAt(0)->attributes()->count(), XMLDocument::kMaxAttributes);
    // Spread over elements they do not add up.
    Parsed spread("<r>" + elementWithAttributes(200) + elementWithAttributes(200) + "</r>");
    EXPECT_TRUE(spread.ok());

    for (const std::string& xml : {"<r>" + elementWithAttributes(XMLDocument::kMaxAttributes + 1) + "</r>",
                                   elementWithAttributes(40000, "gobbo_abilities_ordered")}) {
        brixtest::LogCapture log;
        Parsed tooMany(xml);
        EXPECT_FALSE(tooMany.ok());
        EXPECT_EQ(tooMany.root(), nullptr);
        EXPECT_TRUE(log.contains("more than 256 attributes")) << xml.substr(0, 40);
    }
}

// Only what TinyXML reads as an attribute counts: not an '=' in a value, a comment or text.
TEST(XMLDocument, AttributeScanCountsWhatTinyXmlReadsAsAttributes) {
    struct Case {
        std::string xml;
        int attributes;
    } cases[] = {
        {"<a x=\"1\" y='2'><b z=\"3\"/></a>", 2},
        {"<a x=\"p=q r=s\"/>", 1},
        {"<a x='\"=\"=' y=\"'='\"/>", 2},
        {"<a><!-- x=\"1\" y=\"2\" z=\"3\" --></a>", 0},
        {"<a>x = y = z</a>", 0},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\"/>", 1},
        // Past input TinyXML refuses, every later '=' counts as it might: the answer never falls short.
        {"<a x=\"1\" ! y=z w=v/>", 4},
    };
    for (const Case& c : cases) {
        std::string padded = c.xml + std::string(xmlscan::kPadding, '\0');
        EXPECT_EQ(xmlscan::measure(padded.data(), c.xml.size(), 1000, 1000).attributes, c.attributes) << c.xml;
    }
}

TEST(XMLDocument, HiddenEndTagsDoNotLetNestingThrough) {
    // Each "\xC3</n>" is text to TinyXML in a UTF-8 document, so these elements really nest.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (int i = 0; i < 300; ++i) {
        xml += "<n>\xC3</n>";
    }
    brixtest::LogCapture log;
    Parsed doc(xml);
    EXPECT_FALSE(doc.ok());
    EXPECT_TRUE(log.contains("nested deeper"));
}

} // namespace

// Where TinyXML's document ends (here at the "]>" of an internal DTD subset, which it reads as text between
// top-level nodes), it reads nothing more: what follows must not count towards the nesting, however much of it.
TEST(XMLDocument, NothingAfterTheEndOfTinyXmlsDocumentCountsTowardsTheNesting) {
    std::string siblings = "<r>";
    for (int i = 0; i < 300; ++i) {
        siblings += "<a/>";
    }
    siblings += "</r>";
    const std::string subset = "<!DOCTYPE r [ <!ELEMENT r ANY> ]>\n";
    for (const std::string& after : {siblings, nested(300), nested(100000)}) {
        const std::string xml = subset + after;
        std::string padded = xml + std::string(xmlscan::kPadding, '\0');
        EXPECT_LE(xmlscan::deepestNesting(padded.data(), xml.size(), XMLDocument::kMaxDepth), XMLDocument::kMaxDepth)
            << after.substr(0, 20);
        brixtest::LogCapture log;
        Parsed doc(xml);
        EXPECT_TRUE(doc.ok()) << after.substr(0, 20);
        EXPECT_FALSE(log.contains("nested deeper"));
    }
    // Without the subset TinyXML reads on, and the nesting counts.
    brixtest::LogCapture log;
    Parsed deep("<!DOCTYPE r>" + nested(300));
    EXPECT_FALSE(deep.ok());
    EXPECT_TRUE(log.contains("nested deeper"));
}
