// The configuration reader: what each element of the document gives, what a missing or odd one leaves, and the
// bounds on what a hostile document can make it keep.

#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using brixtest::BannerTest;
namespace BC = BannerConfiguration;

// Small XML documents, built as strings, go through the fixture's parse to a node tree, and the
// tests compare the plain values that read, readBanners and readDocument make of it. Each test
// builds its own documents, so the order of the tests does not matter. The list matching works on
// bare strings and needs no document. Sizes are taken from the reader's own constants where it has
// them, so those checks follow a changed bound.
class BannerConfigurationTest : public BannerTest {};

TEST_F(BannerConfigurationTest, ElementsGiveTheirValuesAndMissingOnesNothing) {
    BC::Values v = BC::read(
        parse("<c><response>change</response><hash>h1</hash>"
              "<app_list><a>one</a><a>two</a></app_list>"
              "<hidesocialnetworks value=\"true\">false</hidesocialnetworks>"
              "<hide-coppa-popup>true</hide-coppa-popup>"
              "<bms_game_parameter_show_cross_promo_after>12</bms_game_parameter_show_cross_promo_after>"
              "<bms_game_parameter_show_cross_promo_interval></bms_game_parameter_show_cross_promo_interval>"
              "<bms_game_parameter_ad_bottom_banners_first_level>-4</bms_game_parameter_ad_bottom_banners_first_level>"
              "<bms_game_parameter_show_offline_crosspromo>0</bms_game_parameter_show_offline_crosspromo>"
              "</c>"));
    EXPECT_TRUE(v.change);
    EXPECT_EQ("h1", v.hash.value_or("?"));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), v.appList.value_or(std::vector<std::string>{}));
    EXPECT_EQ(true, v.hideSocialNetworks.value_or(false)) << "the attribute wins over the text";
    EXPECT_EQ(true, v.hideCoppaPopup.value_or(false));
    // The fallback -99 is a value the document does not hold, so a parameter that was not read
    // fails here instead of passing as 0 or -4.
    EXPECT_EQ(12, v.parameters[BC::SHOW_CROSS_PROMO_AFTER].value_or(-99));
    EXPECT_EQ(0, v.parameters[BC::SHOW_CROSS_PROMO_INTERVAL].value_or(-99)) << "empty text reads 0";
    EXPECT_EQ(-4, v.parameters[BC::AD_BOTTOM_BANNERS_FIRST_LEVEL].value_or(-99));
    EXPECT_EQ(0, v.parameters[BC::SHOW_OFFLINE_CROSSPROMO].value_or(-99));
    // This element is not in the document and its slot stays unset, unlike the interval above,
    // whose element is present but empty and reads 0.
    EXPECT_FALSE(v.parameters[BC::CROSS_PROMO_PRIORITY].has_value());

    struct FlagCase {
        const char* element;
        std::optional<bool> value;
    };
    // The whole optional is compared, so an absent element (nullopt) is told apart from a present
    // one that reads false. Text counts as true when it is exactly "true": "1" and "TRUE" give
    // false. The last case is the reverse of the attribute check above: value="false" beats the
    // text "true".
    const FlagCase flags[] = {
        {"", std::nullopt},
        {"<hide-coppa-popup/>", false},
        {"<hide-coppa-popup>1</hide-coppa-popup>", false},
        {"<hide-coppa-popup>TRUE</hide-coppa-popup>", false},
        {"<hide-coppa-popup>true</hide-coppa-popup>", true},
        {"<hide-coppa-popup value=\"false\">true</hide-coppa-popup>", false},
    };
    for (const FlagCase& f : flags) {
        EXPECT_EQ(f.value, BC::read(parse(std::string("<c>") + f.element + "</c>")).hideCoppaPopup) << f.element;
    }
    struct ChangeCase {
        const char* doc;
        bool change;
    };
    // The text must match exactly, so the leading space in " change" makes it no change, and the
    // response must be a direct child of the root: the one inside x is not found.
    const ChangeCase changes[] = {
        {"<c><response>change</response></c>", true},
        {"<c><response>nochange</response></c>", false},
        {"<c><response> change</response></c>", false},
        {"<c><x><response>change</response></x></c>", false},
        {"<c/>", false},
    };
    for (const ChangeCase& c : changes) {
        EXPECT_EQ(c.change, BC::read(parse(c.doc)).change) << c.doc;
    }
    // A null root is accepted and reads as a document without a change.
    EXPECT_FALSE(BC::read(nullptr).change);
}

TEST_F(BannerConfigurationTest, ListsAreSplitAtCommasOnly) {
    struct Case {
        const char* list;
        const char* item;
        bool found;
    };
    // Items are compared whole and untrimmed: after the comma in "between_levels, pause_menu" the
    // item is " pause_menu", which differs. "12,5" holds "12" and "5", so "2" must not match the
    // tail of "12". Empty items count where a comma makes them, as in "," and "a,,b".
    const Case cases[] = {
        {"between_levels,pause_menu", "pause_menu", true},
        {"between_levels, pause_menu", "pause_menu", false},
        {"pause_menu", "pause_menu", true},
        {"pause_menus", "pause_menu", false},
        {"", "pause_menu", false},
        {",", "", true},
        {"a,,b", "", true},
        {"12,5", "5", true},
        {"12,5", "2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, BC::listContains(c.list, c.item)) << c.list << " / " << c.item;
    }
    EXPECT_FALSE(BC::listContains("a", nullptr));
}

TEST_F(BannerConfigurationTest, PictureIdsAreDistinctAndBounded) {
    // The ids come out in order of first appearance. The second 7 is dropped, the banner without
    // an id and the one with "x" leave a single 0 between them, and the 3 is ignored because its
    // element is not a banner.
    std::string body = "<banner image_id=\"7\"/><banner image_id=\"12\"/><banner image_id=\"7\"/><banner/>"
                       "<banner image_id=\"x\"/><other image_id=\"3\"/>";
    EXPECT_EQ((std::vector<int>{7, 12, 0}), BC::read(parse(changed(body))).imageIds);
    std::string many;
    // The ids must differ, since repeated ones would collapse into one and never reach the image
    // bound. The same 500 banners share one type and place, so they also overrun the banner bound.
    for (int i = 0; i < 500; ++i) {
        many += "<banner image_id=\"" + std::to_string(i) +
                "\" type=\"curtain\" location=\"pause_menu\"><url>u</url>"
                "<text><en>e</en></text></banner>";
    }
    std::string apps = "<app_list>";
    for (int i = 0; i < 100; ++i) {
        apps += "<a>app" + std::to_string(i) + "</a>";
    }
    XMLNode* root = parse(changed(many + apps + "</app_list>"));
    BC::Values v = BC::read(root);
    EXPECT_EQ(BC::MAX_IMAGES, v.imageIds.size());
    EXPECT_EQ(BC::MAX_APPS, v.appList->size());
    EXPECT_EQ(BC::MAX_BANNERS, BC::readBanners(root, BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU).size());
    // A type or location number that names nothing gives an empty list, even with banners in the
    // document.
    EXPECT_TRUE(BC::readBanners(root, 42, BANNER_LOCATION_PAUSE_MENU).empty());
    EXPECT_TRUE(BC::readBanners(root, BANNER_TYPE_CURTAIN, -1).empty());
}

// A text of 200,000 characters froze the frame that laid out its button: texts are cut (never inside a character),
// and a link too long to keep whole leaves its banner out.
TEST_F(BannerConfigurationTest, TextsAreCutAndOverlongLinksLeaveTheirBannerOut) {
    const std::string huge(200000, 'w');
    // Two-byte characters across the cut: the cut falls before the one it would split.
    const std::string wide = std::string(BC::MAX_TEXT_BYTES - 1, 'a') + "\xc3\xa9\xc3\xa9";
    // The prefix comes on top of MAX_URL_BYTES letters, which makes the link 21 bytes too long.
    const std::string longLink = "https://brixgame.org/" + std::string(BC::MAX_URL_BYTES, 'l');
    XMLNode* root = parse(changed("<banner id=\"1\" type=\"curtain\" location=\"pause_menu\"><url>u</url><text><en>" +
                                  huge + "</en><de>" + wide +
                                  "</de></text></banner>"
                                  "<banner id=\"2\" type=\"curtain\" location=\"pause_menu\"><url>" +
                                  longLink + "</url><text><en>e</en></text></banner>"));
    const std::vector<BC::Banner> banners = BC::readBanners(root, BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU);
    // The checks below index banners[0], so the test has to stop here if the list is empty.
    ASSERT_EQ(1u, banners.size()) << "banner 2's link is too long";
    EXPECT_EQ(1, banners[0].id);
    EXPECT_EQ(std::string(BC::MAX_TEXT_BYTES, 'w'), banners[0].texts.at("en"));
    // The first two-byte character would start at the last allowed byte and end one past it. It is
    // dropped whole, which leaves the text one byte short of the bound.
    EXPECT_EQ(std::string(BC::MAX_TEXT_BYTES - 1, 'a'), banners[0].texts.at("de"));
}

// The document the worker hands over keeps what each system once read from the tree: the first child of a name, the
// forced campaign's id, the sponsorship's no-media banners, the VAST link at any depth (depth first, in document
// order), and each place's banners; what a hostile document could make it keep is bounded.
TEST_F(BannerConfigurationTest, TheDocumentKeepsWhatTheSystemsReadWithinBounds) {
    // One document carries a case for each lookup below: a repeated name, an empty element, a
    // nested link placed before a direct one, and a no-media banner without a code between two
    // that have one.
    const BC::Document doc = BC::readDocument(parse(changed(
        "<forceshow id=\"7\">12,13</forceshow><bms_game_parameter_curtain_sessions>3"
        "</bms_game_parameter_curtain_sessions><dup>1</dup><dup>2</dup><empty/>"
        "<x><y><bms_game_parameter_adnet_vast_link>deep</bms_game_parameter_adnet_vast_link></y></x>"
        "<bms_game_parameter_adnet_vast_link>later</bms_game_parameter_adnet_vast_link>"
        "<banner type=\"no_media\" id=\"s1\" code=\"c\"><url>u</url></banner><banner type=\"no_media\" id=\"s2\"/>"
        "<banner type=\"no_media\" id=\"s3\" code=\"d\"/>"
        "<banner id=\"1\" type=\"curtain\" location=\"pause_menu,main_menu\"><url>a</url></banner>")));
    EXPECT_EQ(7, doc.forceShowId);
    EXPECT_EQ("12,13", doc.textChild("forceshow").value_or("?"));
    EXPECT_EQ(3, doc.intChild("bms_game_parameter_curtain_sessions").value_or(-99));
    EXPECT_EQ(1, doc.intChild("dup").value_or(-99)) << "the first of a name";
    EXPECT_EQ(0, doc.intChild("empty").value_or(-99));
    EXPECT_EQ("", doc.textChild("empty").value_or("?"));
    EXPECT_FALSE(doc.intChild("missing").has_value());
    EXPECT_FALSE(doc.textChild("banner").has_value()) << "banners are read as banners";
    // The nested link comes first in the document, so a search that looked at the root's direct
    // children first would give "later" instead.
    EXPECT_EQ("deep", doc.vastLink.value_or("?"));
    ASSERT_EQ(2u, doc.noMediaBanners.size()) << "s2 has no code";
    EXPECT_EQ("s1", doc.noMediaBanners[0].id);
    EXPECT_EQ("c", doc.noMediaBanners[0].code);
    EXPECT_EQ("u", doc.noMediaBanners[0].url.value_or("?"));
    // With s2 left out, index 1 is s3. A missing code drops a no-media banner, while a missing url
    // just leaves the field unset.
    EXPECT_FALSE(doc.noMediaBanners[1].url.has_value());
    // The single curtain banner lists two places separated by a comma and is found under both, but
    // not under a place it does not name.
    EXPECT_EQ(1u, doc.bannersOf(BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU).size());
    EXPECT_EQ(1u, doc.bannersOf(BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAIN_MENU).size());
    EXPECT_TRUE(doc.bannersOf(BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS).empty());
    EXPECT_TRUE(doc.bannersOf(42, BANNER_LOCATION_PAUSE_MENU).empty());
    EXPECT_TRUE(doc.bannersOf(BANNER_TYPE_LISTENER, BANNER_LOCATION_LISTENER).empty());
    EXPECT_FALSE(BC::readDocument(nullptr).values.change);

    std::string hostile;
    // The element names differ because children keeps one entry per name, so 300 copies of one
    // name would not reach its limit of 256. The no-media banners overrun their own bound in the
    // same pass.
    for (int i = 0; i < 300; ++i) {
        hostile +=
            "<e" + std::to_string(i) + "/><banner type=\"no_media\" id=\"i" + std::to_string(i) + "\" code=\"c\"/>";
    }
    // The capture has to exist before the read, because the lines checked below are logged while
    // the document is read.
    brixtest::LogCapture log;
    const BC::Document bounded = BC::readDocument(parse(changed(hostile)));
    // Passing a bound does not fail the read: the document still comes back, filled up to its
    // limits, with a log line for each kind cut short. This 256 is written out, so it must change
    // together with the reader's limit and the message below.
    EXPECT_EQ(256u, bounded.children.size());
    EXPECT_EQ(BC::MAX_BANNERS, bounded.noMediaBanners.size());
    EXPECT_TRUE(log.contains("more than 256 kinds of elements"));
    EXPECT_TRUE(log.contains("no-media banners"));
}

} // namespace
