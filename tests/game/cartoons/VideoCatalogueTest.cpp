// The cartoon catalogue: what an answer gives (playlists, featured list, titles per language, pre-roll rules of
// the player's group, bumpers), the queries sent, bad answers, the ad decision and the watched list.

#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "game/cartoons/VideoCatalogueReader.h"
#include "kaframework/ios/KaDictionary.h"
#include "tests/game/cartoons/CartoonTestSupport.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace brixtest;
namespace R = VideoCatalogueReader;

namespace {

// Writes down what the player reports, in order. Tests keep it on the stack, so they set the
// player's listener back to null before returning: the fixture destroys the player only after the
// test body, when the recorder is already gone.
struct RecordingListener : VideoPlayerDelegate {
    std::vector<std::string> calls;
    std::vector<long long> playlists;
    void onViewOpened() override { calls.push_back("opened"); }
    void onViewClosed() override { calls.push_back("closed"); }
    void onPlaylistReceived(Playlist const& p) override { playlists.push_back(p.id); }
    void onVideoStarted(long long id) override { calls.push_back("started " + std::to_string(id)); }
    void onVideoEnded(long long id, float) override { calls.push_back("ended " + std::to_string(id)); }
    void onAdShown() override { calls.push_back("ad"); }
    void onCloseButtonClicked() override { calls.push_back("close"); }
};

// A fuzz seed of the catalogue's answers.
std::string craftedAnswer(const char* file) {
    // Opened as binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
    // string and no error, which is why callers check the size or the result.
    std::ifstream in(std::string(BRIX_CRAFTED_ANSWERS) + "/" + file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<long long> idsOf(const std::vector<Video>& videos) {
    std::vector<long long> ids;
    for (const Video& v : videos) {
        ids.push_back(v.id);
    }
    return ids;
}

TEST(VideoCatalogueReader, PlaylistsTitlesAndTheFeaturedList) {
    std::string body =
        catalogueJson({{Playlist::FEATURED_ID, {{1}, {2}}, "Best of"}, {7, {{3}}, "", "http://x/7.png"}});
    // The second argument is the country, the third tells whether the player counts as an old
    // user.
    R::PlaylistAnswer answer = R::readPlaylists(body, "DE", false);
    ASSERT_TRUE(answer.ok);
    ASSERT_EQ(2u, answer.playlists.size());
    const Playlist& featured = answer.playlists[0];
    EXPECT_TRUE(featured.featured);
    EXPECT_FALSE(answer.playlists[1].featured);
    // The "_title_" entry is the playlist's title, not a video.
    EXPECT_EQ((std::vector<long long>{1, 2}), idsOf(featured.videos));
    EXPECT_EQ((VideoTitle{{"title_en", "Best of"}}), featured.title);
    EXPECT_EQ("http://x/7.png", answer.playlists[1].thumbnailURL);
    const Video& first = featured.videos[0];
    // The language code is appended to the prefix, so "de" looks up "title_de". With no French
    // title the English one is used, and without an English one the result is empty, not some
    // other language.
    EXPECT_EQ("Folge 1", getTitle(first.title, "title_", "de"));
    EXPECT_EQ("Episode 1", getTitle(first.title, "title_", "fr"));
    EXPECT_EQ("", getTitle(VideoTitle{{"title_de", "x"}}, "title_", "fr"));
}

// The id is spliced into the text unquoted, so each row is a different JSON type, and the same
// text serves as playlist id and video id. Large integers are kept whole and 12.9 is cut to 12,
// while a negative fraction, an exponent form, a string and null all give 0. None of them makes
// the answer a failed read.
TEST(VideoCatalogueReader, IdsOfEveryKind) {
    struct Case {
        const char* id;
        long long expected;
    } cases[] = {
        {"4000000000001", 4000000000001LL},
        {"-5", -5},
        {"12.9", 12},
        {"-1.5", 0},
        {"1e12", 0},
        {"true", 1},
        {"\"7\"", 0},
        {"null", 0},
    };
    for (const Case& c : cases) {
        std::string body = std::string("{\"items\":[{\"id\":") + c.id + ",\"videos\":[{\"id\":" + c.id + "}]}]}";
        R::PlaylistAnswer answer = R::readPlaylists(body, "", false);
        ASSERT_TRUE(answer.ok) << c.id;
        EXPECT_EQ(c.expected, answer.playlists.at(0).id) << c.id;
        EXPECT_EQ(c.expected, answer.playlists.at(0).videos.at(0).id) << c.id;
    }
}

TEST(VideoCatalogueReader, ItemsAsAnObjectMissingOrOfTheWrongKind) {
    // Objects in place of arrays are read as lists of their members, so the keys "a" and "b" give
    // two playlists.
    EXPECT_EQ(2u, R::readPlaylists(R"({"items":{"a":{"id":1},"b":{"id":2,"videos":{"x":{"id":5}}}}})", "", false)
                      .playlists.size());
    // Well-formed JSON of the wrong shape is an empty catalogue, not a failed read; only the
    // amount of content differs from a good answer.
    for (const char* body : {"{}", R"({"items":3})", "[1,2]", R"({"items":[{"videos":"no"}]})"}) {
        R::PlaylistAnswer answer = R::readPlaylists(body, "", false);
        EXPECT_TRUE(answer.ok) << body;
        for (const Playlist& p : answer.playlists) {
            EXPECT_TRUE(p.videos.empty()) << body;
        }
    }
}

TEST(VideoCatalogueReader, PrerollRulesOfThePlayersGroupOnly) {
    std::string body = catalogueJson({{1, {{1}}}}, {adProperties("new_users", "Preroll", "4", "2", "3"),
                                                    adProperties("old_users", "None", "9x", "-1", "junk")});
    // With the last argument false the "new_users" entry applies, with true the "old_users" one;
    // both are in the same answer.
    R::PlaylistAnswer fresh = R::readPlaylists(body, "", false);
    ASSERT_TRUE(fresh.preroll.has_value());
    EXPECT_TRUE(fresh.preroll->prerollEnabled);
    EXPECT_EQ(4, fresh.preroll->adsServingLimit);
    EXPECT_EQ(2, fresh.preroll->adsFirstVideo);
    EXPECT_EQ(3, fresh.preroll->adsFrequency);
    R::PlaylistAnswer old = R::readPlaylists(body, "", true);
    ASSERT_TRUE(old.preroll.has_value());
    EXPECT_FALSE(old.preroll->prerollEnabled);
    // A number is read from the leading part of the text: "9x" gives 9, "-1" keeps its sign, and
    // "junk" gives 0.
    EXPECT_EQ(9, old.preroll->adsServingLimit);
    EXPECT_EQ(-1, old.preroll->adsFirstVideo);
    EXPECT_EQ(0, old.preroll->adsFrequency);
    // The two settings entries travel among the videos but are not counted as videos.
    EXPECT_EQ(1u, old.playlists[0].videos.size());
    // Numbers beyond 32 bits stop at the ends of int instead of wrapping. The lowest int is
    // written as a subtraction because 2147483648 by itself does not fit an int.
    EXPECT_EQ(2147483647, R::leadingInteger("99999999999"));
    EXPECT_EQ(-2147483647 - 1, R::leadingInteger("-99999999999"));
}

TEST(VideoCatalogueReader, SponsorKeysAndOneSearchTermPerSponsor) {
    std::string body = catalogueJson({{1, {{1, "acme"}, {2, "acme"}, {3, "zed"}, {4}}}});
    R::PlaylistAnswer answer = R::readPlaylists(body, "DE", false);
    // The key is the sponsor, an underscore and the country. Bumpers are found by the same text in
    // their reference id.
    EXPECT_EQ("acme_DE", answer.playlists[0].videos[0].sponsorKey);
    EXPECT_EQ("", answer.playlists[0].videos[3].sponsorKey);
    // Two videos of "acme" give one search term and the video without a sponsor gives none. The
    // set is sorted, which makes the query below predictable: acme comes before zed.
    EXPECT_EQ((std::set<std::string>{"acme_DE", "zed_DE"}), answer.bumperReferences);
    const std::string query = R::bumpersQuery("http://h", answer.bumperReferences);
    EXPECT_EQ("http://h/services/library?command=search_videos&video_fields=" + std::string(R::VIDEO_FIELDS) +
                  "&page_size=99&media_delivery=http&page_number=0&token=" + R::READ_TOKEN +
                  "&any=reference_id:acme_DE&any=reference_id:zed_DE&",
              query);
    // Without a country the keys end in "_" and nothing is searched.
    R::PlaylistAnswer unknown = R::readPlaylists(body, "", false);
    EXPECT_EQ("acme_", unknown.playlists[0].videos[0].sponsorKey);
    EXPECT_TRUE(unknown.bumperReferences.empty());
}

TEST(VideoCatalogueReader, BadAnswersAreFailedReadsWithAReason) {
    const std::string good = catalogueJson({{1, {{1}, {2}}}});
    // One byte over the size limit, and all of it blanks, so the size is what this body has over
    // the limit of a normal answer.
    const std::string huge(R::MAX_ANSWER_SIZE + 1, ' ');
    // Ten thousand open brackets try the nesting depth; reading them must end in a failed read and
    // not in an exhausted stack.
    const std::string deep(10000, '[');
    for (const std::string& body :
         {std::string("<html>"), good.substr(0, good.size() / 2), std::string(""), good + "garbage", huge, deep}) {
        R::PlaylistAnswer answer = R::readPlaylists(body, "DE", false);
        // The message shows at most 40 characters, since one of the bodies is over the size limit.
        EXPECT_FALSE(answer.ok) << body.substr(0, 40);
        EXPECT_FALSE(answer.problem.empty());
        EXPECT_TRUE(answer.playlists.empty());
    }
    // Unlike the playlist reader, the bumper reader takes an object without items as a failure.
    EXPECT_FALSE(R::readBumpers("{}", "DE").ok);
    EXPECT_TRUE(R::readBumpers(bumpersJson({{9, "acme_DE"}}), "DE").ok);
}

// An answer of many small values, as many as n: "{"items":[0,0,...]}".
std::string answerOfValues(size_t n) {
    std::string body = "{\"items\":[";
    // Starts at 2 because the outer object and the array are values too. For n = 5 the loop writes
    // three zeros, and 1 + 1 + 3 = 5.
    for (size_t i = 2; i < n; ++i) {
        body += i == 2 ? "0" : ",0";
    }
    return body + "]}";
}

TEST(VideoCatalogueReader, ValuesAreCountedOutsideStringsBeforeTheParse) {
    // The expected numbers fit one plus the opening brackets and the commas outside strings.
    // [1,2,3] has one bracket and two commas, which makes 4. In the fifth row the comma and
    // brackets inside the strings add nothing, leaving two brackets and two commas, so 5. In the
    // last row the escaped backslash must not hide the closing quote, or the comma after it would
    // be lost.
    const struct {
        const char* text;
        size_t values;
    } cases[] = {
        {"0", 1},
        {"[]", 2}, // an empty container counts one too many: a bound, not a count
        {"[1,2,3]", 4},
        {R"({"a":1,"b":[true,null]})", 5},
        {R"(["a,b","[{\"",{}])", 5},
        {R"(["\\",1])", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.values, R::countValues(c.text, 100)) << c.text;
    }
    // Counting stops at the given limit: the text holds seven values, but the answer is 3.
    EXPECT_EQ(3u, R::countValues("[1,2,3,4,5,6]", 3));
    // The limit is one above the expected number, so a count that merely ran into the limit would
    // differ.
    EXPECT_EQ(R::MAX_VALUES, R::countValues(answerOfValues(R::MAX_VALUES), R::MAX_VALUES + 1));
}

// Past the bound of values an answer is refused before it is parsed; at the bound it is read.
TEST(VideoCatalogueReader, AnswersOfTooManyValuesAreRefused) {
    const std::string crowded = answerOfValues(R::MAX_VALUES + 1);
    // The body must stay under the size limit, or it would be refused for its length and the bound
    // on values would go untested.
    ASSERT_LT(crowded.size(), R::MAX_ANSWER_SIZE);
    R::PlaylistAnswer refused = R::readPlaylists(crowded, "DE", false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ("an answer of more than " + std::to_string(R::MAX_VALUES) + " values", refused.problem);
    EXPECT_FALSE(R::readBumpers(crowded, "DE").ok);
    EXPECT_TRUE(R::readPlaylists(answerOfValues(R::MAX_VALUES), "DE", false).ok);
}

TEST(VideoCatalogueReader, CountsAndTextsAreBounded) {
    std::vector<PlaylistRow> rows;
    for (long long i = 0; i < 150; ++i) {
        rows.push_back({i, {}});
    }
    // Surplus playlists are dropped and the rest of the answer is still used.
    EXPECT_EQ(R::MAX_PLAYLISTS, R::readPlaylists(catalogueJson(rows), "", false).playlists.size());
    std::string longName(R::MAX_TEXT + 1, 'a');
    R::PlaylistAnswer answer =
        R::readPlaylists("{\"items\":[{\"name\":\"" + longName + "\",\"thumbnailURL\":\"ok\"}]}", "", false);
    // An overlong text becomes empty rather than being cut short, and the other fields of the same
    // playlist survive.
    EXPECT_EQ("", answer.playlists[0].name);
    EXPECT_EQ("ok", answer.playlists[0].thumbnailURL);
}

// The fuzz seeds of hostile answers: 99 featured lists of 500 videos each keep MAX_VIDEOS_PER_ANSWER videos in all;
// numbers at the ends of 32 bits are clamped where they are read; clip addresses that name local files are dropped.
TEST(VideoCatalogueReader, HostileAnswersAreBoundedClampedAndRemoteOnly) {
    const std::string many = craftedAnswer("many_tiles.json");
    // Guards against a seed that was not found, which would read as an empty string.
    ASSERT_GT(many.size(), 100000u);
    R::PlaylistAnswer crowded = R::readPlaylists(many, "DE", false);
    ASSERT_TRUE(crowded.ok);
    size_t videos = 0;
    for (const Playlist& playlist : crowded.playlists) {
        videos += playlist.videos.size();
    }
    EXPECT_EQ(R::MAX_VIDEOS_PER_ANSWER, videos);
    // Kept and dropped videos must add up to 99 * 500 = 49500, so nothing vanishes uncounted.
    EXPECT_EQ(99u * 500u - R::MAX_VIDEOS_PER_ANSWER, crowded.droppedVideos);

    const std::string hostile = craftedAnswer("hostile_rules.json");
    ASSERT_FALSE(hostile.empty());
    // Both user groups are tried, since each picks its own rules entry out of the answer.
    for (bool oldUser : {false, true}) {
        R::PlaylistAnswer answer = R::readPlaylists(hostile, "DE", oldUser);
        ASSERT_TRUE(answer.ok);
        ASSERT_TRUE(answer.preroll.has_value());
        EXPECT_EQ(-R::MAX_RULE_NUMBER, answer.preroll->adsFirstVideo);
        EXPECT_EQ(-R::MAX_RULE_NUMBER, answer.preroll->adsFrequency);
        EXPECT_EQ(R::MAX_RULE_NUMBER, answer.preroll->adsServingLimit);
        EXPECT_EQ("", answer.preroll->adClip);
        ASSERT_EQ(3u, answer.playlists[0].videos.size());
        // A refused address empties the field but leaves the video in the list, hence the three
        // videos above.
        EXPECT_EQ("", answer.playlists[0].videos[0].FLVURL);
        EXPECT_EQ("", answer.playlists[0].videos[1].FLVURL);
        EXPECT_EQ("", answer.playlists[0].videos[1].HLSURL);
        EXPECT_EQ("https://127.0.0.1/c.mp4?videoId=3", answer.playlists[0].videos[2].FLVURL);
        // The four are the empty fields checked above: the ad clip, the FLVURL of the first two
        // videos and the HLSURL of the second.
        EXPECT_EQ(4u, answer.refusedAddresses);
    }
    const struct {
        const char* url;
        bool remote;
    } addresses[] = {{"http://h/a.mp4", true}, {"https://h/a.mp4", true}, {"file:///etc/passwd", false},
                     {"../a.mp4", false},      {"/tmp/a.mp4", false},     {"a.mp4", false},
                     {"http://", false},       {"ftp://h/a.mp4", false},  {" http://h/a.mp4", false}};
    for (const auto& a : addresses) {
        EXPECT_EQ(a.remote, R::isRemoteClipAddress(a.url)) << a.url;
    }
}

// A hostile answer served and used: the ad decision over its rules stays defined (the sanitizer watches for an
// overflow) and no local file reaches the ad link.
TEST_F(CatalogueTest, AHostileAnswersRulesKeepTheAdDecisionDefined) {
    serveCatalogue(craftedAnswer("hostile_rules.json"));
    brixtest::LogCapture log;
    VideoPlayer* player = load();
    ASSERT_EQ(1u, player->playlists.size());
    EXPECT_TRUE(log.contains("4 clip addresses that are not http(s)"));
    // The rules' clip address was dropped on reading, so there is no ad to link to.
    EXPECT_EQ(nullptr, player->adVastLink());
    // The result is not compared. Each round advances the number of started videos, so the
    // decision is computed from several counts against the extreme rule numbers.
    for (int i = 0; i < 4; ++i) {
        player->shouldShowAd();
        player->onVideoStarted(1 + i);
    }
}

TEST_F(CatalogueTest, CountryThenPlaylistsThenBumpersThenTheListenerHearsInOrder) {
    // Both catalogue queries go to one path, so the answers are told apart by order: playlists
    // first, bumpers second. The country has a route of its own from the fixture.
    server.routeSequence("/services/library",
                         {Answer::text(catalogueJson({{Playlist::FEATURED_ID, {{1, "acme"}, {2}}}, {7, {{3}}}})),
                          Answer::text(bumpersJson({{900, "acme_DE"}}))});
    RecordingListener listener;
    VideoPlayer::instance()->listener = &listener;
    VideoPlayer* player = load();
    // The service answered "de"; the player holds the country in capitals, the form that the
    // sponsor keys end in.
    EXPECT_EQ("DE", player->country);
    EXPECT_EQ((std::vector<long long>{Playlist::FEATURED_ID, 7}), listener.playlists);
    EXPECT_EQ((std::vector<long long>{900}), idsOf(player->bumpers));
    EXPECT_TRUE(player->isBumper(900));
    EXPECT_FALSE(player->isBumper(1));
    std::vector<Request> requests = server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("/feeder/geo", requests[0].path);
    // The expected query is built with a dummy host, "x", and the part up to the question mark is
    // cut off, because the server records path and query separately.
    EXPECT_EQ(R::playlistsQuery("x").substr(std::string("x/services/library?").size()), requests[1].query);
    EXPECT_NE(std::string::npos, requests[2].query.find("command=search_videos&"));
    // The list for a tap on the second episode: 2, then 1 preceded by its bumper.
    const std::vector<Video>& videos = player->playlists[0].videos;
    std::vector<Video> list;
    // Each call appends to the list, so the tapped video and those after it come first and the
    // earlier ones follow. Video 1 is sponsored by acme, so bumper 900 goes in just before it.
    copyWithBumpers(videos.begin() + 1, videos.end(), player->bumpers, list);
    copyWithBumpers(videos.begin(), videos.begin() + 1, player->bumpers, list);
    EXPECT_EQ((std::vector<long long>{2, 900, 1}), idsOf(list));

    // Held playlists are announced again at once, without a request.
    listener.playlists.clear();
    player->requestAllPlaylists();
    EXPECT_EQ((std::vector<long long>{Playlist::FEATURED_ID, 7}), listener.playlists);
    // Still the three requests from the first load.
    EXPECT_EQ(3u, server.requestCount());
    // The listener lives on this test's stack and the player outlives the test body.
    player->listener = nullptr;
}

// The answer is read on the catalogue's worker: taking it leaves the main thread at once, and what was read comes
// at a later delivery of the main thread's queue.
TEST_F(CatalogueTest, TheAnswerIsReadOffTheMainThread) {
    VideoPlayer* player = VideoPlayer::instance();
    // With the country filled in by hand no lookup is needed, which is what lets the request count
    // at the end be 0.
    player->country = "DE";
    player->countryKnown = true;
    RecordingListener listener;
    player->listener = &listener;
    player->takePlaylistsAnswer(catalogueJson({{Playlist::FEATURED_ID, {{1}, {2}}}, {7, {{3}}}}));
    // These two checks cannot race with the worker: its result reaches the player when the main
    // queue is delivered, and nothing delivers it before deliverUntil below.
    EXPECT_TRUE(player->answerInFlight);
    EXPECT_TRUE(player->playlists.empty());
    // Meanwhile the screen asks again: nothing more is sent, the answer's playlists come to it.
    player->requestAllPlaylists();
    ASSERT_TRUE(deliverUntil([player] { return !player->answerInFlight; }));
    EXPECT_EQ((std::vector<long long>{Playlist::FEATURED_ID, 7}), listener.playlists);
    EXPECT_EQ(0u, server.requestCount());
    player->listener = nullptr;
}

// The screen opening while the bumper search of the start's answer runs: no second playlist query, so every
// playlist reaches the listener once.
TEST_F(CatalogueTest, AskingAgainDuringTheBumperSearchSendsNothingMore) {
    const std::string playlists = catalogueJson({{Playlist::FEATURED_ID, {{1, "acme"}, {2}}}, {7, {{3}}}});
    Answer heldBumpers = Answer::text(bumpersJson({{900, "acme_DE"}}));
    // The server holds this answer back until releaseHeld(), which keeps the search open for as
    // long as the test needs it.
    heldBumpers.hold = true;
    // The third answer should stay unused. It is there so that a wrong second playlist query would
    // succeed and show up in the counts below.
    server.routeSequence("/services/library", {Answer::text(playlists), heldBumpers, Answer::text(playlists)});
    VideoPlayer* player = VideoPlayer::instance();
    player->requestAllPlaylists();
    // The flag alone is set before the request arrives; the third request shows that the server
    // really has the search in hand.
    ASSERT_TRUE(deliverUntil([&] { return player->bumperSearchInFlight && server.requestCount() == 3; }));
    RecordingListener listener;
    player->listener = &listener;
    player->requestAllPlaylists();
    server.releaseHeld();
    ASSERT_TRUE(deliverUntil([player] { return !player->bumperSearchInFlight; }));
    // Waits until no HTTP request is left, so that a surplus one would have been counted by the
    // next line.
    EXPECT_TRUE(deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
    EXPECT_EQ(3u, server.requestCount()) << "the country, the playlists and the bumpers only";
    EXPECT_EQ((std::vector<long long>{Playlist::FEATURED_ID, 7}), listener.playlists);
    EXPECT_EQ(2u, player->playlists.size());
    player->listener = nullptr;
}

TEST_F(CatalogueTest, AFailedBumperSearchStillAddsThePlaylists) {
    // The second answer is a 500 for the bumper search. The playlists came before it and must not
    // be lost with it.
    server.routeSequence("/services/library",
                         {Answer::text(catalogueJson({{1, {{1, "acme"}}}})), Answer::text("nope", 500)});
    VideoPlayer* player = load();
    EXPECT_EQ(1u, player->playlists.size());
    EXPECT_TRUE(player->bumpers.empty());
}

TEST_F(CatalogueTest, BadAnswersLeaveOneLineAndNothingKeptAndTheNextRequestSendsAgain) {
    const std::string good = catalogueJson({{1, {{1}, {2}}}});
    struct Case {
        const char* what;
        Answer answer;
        const char* line;
    };
    Answer truncated = Answer::text(good);
    // Cuts the transfer at half of the body, so this is a broken download and not a complete
    // answer with bad JSON.
    truncated.truncateAt = static_cast<long>(good.size() / 2);
    const Case cases[] = {
        {"malformed", Answer::text("{\"items\":[{\"id\":1,"), "not JSON"},
        {"truncated", truncated, "could not be loaded"},
        {"oversized", Answer::text(std::string(R::MAX_ANSWER_SIZE + 10, ' ')), "could not be loaded"},
        {"crowded", Answer::text(answerOfValues(R::MAX_VALUES + 1)), "more than 200000 values"},
        {"server error", Answer::text(good, 500), "could not be loaded"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new player, so neither playlists nor a state left by the case
        // before can decide the outcome.
        VideoPlayer::destroyInstance();
        server.route("/services/library", c.answer);
        // A capture per case keeps the count of lines below to this case's own.
        LogCapture log;
        VideoPlayer* player = load();
        EXPECT_TRUE(player->playlists.empty()) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        const std::vector<std::string> lines = log.lines();
        // Exactly one line may name the catalogue: a failure is reported, but not once by the
        // transfer and again by the reader.
        EXPECT_EQ(1, std::count_if(
                         lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("Cartoon catalogue") != std::string::npos; }))
            << c.what;
    }
    // The player of the last failed case is kept on purpose. It holds no playlists, so asking it
    // again sends a new query.
    server.route("/services/library", Answer::text(good));
    EXPECT_EQ(1u, load()->playlists.size());
}

TEST_F(CatalogueTest, OfflineSendsNothingAndKeepsNothing) {
    env.set("BRIX_VIDEO_SERVICE", nullptr);
    VideoPlayer* player = load();
    EXPECT_TRUE(player->playlists.empty());
    // Requests other than the catalogue query are allowed, such as the country lookup, whose
    // address is still set.
    for (const Request& r : server.requests()) {
        EXPECT_NE("/services/library", r.path);
    }
}

TEST_F(CatalogueTest, TheAdDecisionFollowsFrequencyFirstVideoAndLimit) {
    // Letters are starts counted from 0. With first 1 and frequency 3 an ad comes at starts 1 and
    // 4, which reads "nynnynn". With frequency 0 it comes at the first allowed start and no more,
    // with -1 at each start from there on, until the limit of shown ads is used up.
    struct Case {
        const char* what;
        int first, frequency, limit;
        std::string expected; // one letter per start: y = an ad, n = none
    } cases[] = {
        {"frequency 0: only at the first video", 1, 0, 10, "nynnnnn"},
        {"frequency -1: every start from the first", 2, -1, 10, "nnyyyyy"},
        {"frequency 3", 1, 3, 10, "nynnynn"},
        {"limit 0: never", 0, -1, 0, "nnnnnnn"},
        {"limit 2", 0, -1, 2, "yynnnnn"},
    };
    for (const Case& c : cases) {
        // A local player instead of the shared instance, so the counts of ads and starts begin
        // anew in each case.
        VideoPlayer player;
        player.prerollEnabled = true;
        player.adsFirstVideo = c.first;
        player.adsFrequency = c.frequency;
        player.adsServingLimit = c.limit;
        std::string got;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            bool ad = player.shouldShowAd();
            got += ad ? 'y' : 'n';
            if (ad) {
                // The limit counts ads reported as shown, so the report has to come before the
                // next decision. Without it the "limit 2" row would never stop.
                player.onAdShown();
            }
            // The start is reported after the decision, as the decision looks at the number of
            // videos started before this one.
            player.onVideoStarted(100 + static_cast<long long>(i));
        }
        EXPECT_EQ(c.expected, got) << c.what;
    }
    VideoPlayer disabled;
    disabled.prerollEnabled = true;
    disabled.adsFrequency = -1;
    disabled.adsServingLimit = 5;
    // This switch outranks the rules: pre-rolls are enabled and the limit is not reached, yet no
    // ad may come.
    disabled.adsDisabled = true;
    EXPECT_FALSE(disabled.shouldShowAd());
}

// The sample catalogue server of tools/cartoon-server: a first play of its first featured episode (sponsored, so
// its bumper comes first) gets the ad clip before the bumper, none before the episode, and the next one two
// starts later, as the view asks before each video it starts.
TEST_F(CatalogueTest, TheSampleCatalogueShowsItsAdBeforeTheFirstPlaysFirstVideo) {
    ChildProcess sample;
    const std::string script = fixturePath() + "/../../tools/cartoon-server/cartoon_server.py";
    const std::string prefix = "BRIX_VIDEO_SERVICE=";
    std::string line;
    // The order of the conditions matters: the line is read only once the process has started, and
    // its prefix is looked at only once it has been read. Port 0 lets the system choose a free
    // port, so the address has to be learned from this first line.
    ASSERT_TRUE(sample.start("/usr/bin/python3", {script, "--port", "0"}) && sample.readLine(line) &&
                line.rfind(prefix, 0) == 0)
        << line;
    // Takes the text between the prefix and the first blank. If there is no blank, the length
    // becomes huge and substr stops at the end of the line.
    const std::string address = line.substr(prefix.size(), line.find(' ') - prefix.size());
    // Replaces the address that the fixture set, so it has to happen before load() sends its first
    // request.
    env.set("BRIX_VIDEO_SERVICE", address.c_str());
    env.set("BRIX_BANNER_SERVICE", address.c_str());
    VideoPlayer* player = load();
    const Playlist* featured = player->findPlaylist(Playlist::FEATURED_ID);
    ASSERT_NE(nullptr, featured);
    ASSERT_FALSE(featured->videos.empty());
    std::vector<Video> queue;
    copyWithBumpers(featured->videos.begin(), featured->videos.end(), player->bumpers, queue);
    // The loop below plays four entries by index.
    ASSERT_GE(queue.size(), 4u);
    ASSERT_TRUE(player->isBumper(queue[0].id)) << "the sponsor's bumper before the first episode";
    KaString* link = player->adVastLink();
    ASSERT_NE(nullptr, link);
    EXPECT_NE(std::string::npos, link->getUtf8().find("/clips/ad_clip.mp4")) << link->getUtf8();
    std::string got;
    for (size_t i = 0; i < 4; ++i) {
        const bool ad = player->shouldShowAd();
        got += ad ? 'y' : 'n';
        if (ad) {
            player->onAdShown();
        }
        player->onVideoStarted(queue[i].id);
    }
    // Ads come before starts 0 and 2: the bumper gets one, the episode behind it none, and the
    // entry after that the next.
    EXPECT_EQ("ynyn", got);
    // Ends the server and then waits for it, so that no process is left behind.
    sample.kill(SIGTERM);
    sample.wait();
}

TEST_F(CatalogueTest, OldUsersRulesApplyFromTheNextAnswerOn) {
    // The answer carries rules for old users only, so a new player finds none for its group and
    // keeps pre-rolls off.
    const std::string body = catalogueJson(
        {{1, {{1}, {2}}}}, {adProperties("old_users", "Preroll", "5", "0", "-1", "http://h/clips/ad.mp4")});
    server.route("/services/library", Answer::text(body));
    VideoPlayer* player = load();
    EXPECT_FALSE(player->prerollEnabled);
    EXPECT_EQ(nullptr, player->adVastLink());
    // The first started video makes the player an old user. The flag is stored in the preferences
    // and so survives the player destroyed below.
    player->onVideoStarted(1);
    EXPECT_TRUE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_PLAYER_OLD_USER));
    // A new player is needed because one that holds playlists announces them again without asking,
    // and the rules are taken from an answer.
    VideoPlayer::destroyInstance();
    player = load();
    EXPECT_TRUE(player->prerollEnabled);
    EXPECT_EQ(5, player->adsServingLimit);
    ASSERT_NE(nullptr, player->adVastLink());
    EXPECT_EQ("http://h/clips/ad.mp4", player->adVastLink()->getUtf8());
}

TEST_F(CatalogueTest, WatchedVideosAreRememberedListedAndMergedWithTheCloud) {
    server.route("/services/library", Answer::text(catalogueJson({{1, {{5}, {6}, {7}}}})));
    VideoPlayer* player = load();
    player->onVideoStarted(5);
    player->onVideoStarted(7);
    // Starting 7 a second time must not list it twice.
    player->onVideoStarted(7);
    EXPECT_TRUE(VideoPlayer::isWatched(5));
    EXPECT_FALSE(VideoPlayer::isWatched(6));
    // Reads the stored comma-separated list and sorts it, so the checks compare its contents and
    // not the order in which ids were added. A missing preference counts as an empty list.
    auto listed = [&] {
        KaString* list = prefs->getStringForKey(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD);
        std::vector<std::string> ids = player_utils::split(list ? list->getUtf8() : "", ',');
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ((std::vector<std::string>{"5", "7"}), listed());

    // The other device watched 6 and 9: the cloud slot joins both lists and the flags follow.
    BrixVideoplayerSlot slot;
    KaDictionary* cloud = KaDictionary::create();
    // The cast is needed because the preference key is a constant, while the dictionary takes a
    // non-const key.
    cloud->setObjectforKey(prefKey("9,6"), const_cast<KaString*>(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD));
    // Local 5 and 7 joined with the cloud's 9 and 6 give 5, 6, 7 and 9. The result is written back
    // to the preferences, which isWatched then reflects.
    slot.applyToLocal(slot.merge(slot.getLocalData(), cloud));
    EXPECT_EQ((std::vector<std::string>{"5", "6", "7", "9"}), listed());
    EXPECT_TRUE(VideoPlayer::isWatched(6));

    // A fresh answer rebuilds the list from the catalogue's own videos.
    VideoPlayer::destroyInstance();
    player = load();
    // Video 9 is not in this catalogue, so it drops out, while 6 stays because the merge marked it
    // as watched.
    EXPECT_EQ((std::vector<std::string>{"5", "6", "7"}), listed());
}

TEST_F(CatalogueTest, PlayerReportsReachTheListenerAndAViewWithoutOneCloses) {
    VideoPlayer* player = VideoPlayer::instance();
    RecordingListener listener;
    // With no listener set the report must pass quietly, and the recorder, not yet attached, hears
    // nothing.
    player->onViewOpened();
    EXPECT_TRUE(listener.calls.empty());
    player->listener = &listener;
    player->onViewOpened();
    player->onVideoStarted(3);
    player->onAdShown();
    player->onVideoEnded(3, 0.5f);
    player->onCloseButtonClicked();
    player->onViewClosed();
    EXPECT_EQ((std::vector<std::string>{"opened", "started 3", "ad", "ended 3", "close", "closed"}), listener.calls);
    // The player keeps its own counts beside passing the reports on; the ad decision depends on
    // them.
    EXPECT_EQ(1, player->adsShown);
    EXPECT_EQ(1, player->videosStarted);
    player->listener = nullptr;
}

} // namespace
