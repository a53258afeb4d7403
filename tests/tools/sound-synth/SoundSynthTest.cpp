// sound-synth: the CAF files it writes, how their IMA4 decodes, how its loops join, that it makes the same bytes
// from the same recipes, that the build's bundle holds every sound of the catalogue, and how it refuses bad recipes.

#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/TempHome.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/sound-synth/CafTestReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brixtest::readFile;

using brixtest::writeFile;

int runTool(const std::string& arguments, std::string* errors = nullptr) {
    return brixtest::runTool(BRIX_SOUND_SYNTH, arguments, errors);
}

// A small recipe with each encoding, both channel counts and a loop whose parts would click if joined naively:
// a pitch that is no whole number of cycles per loop, a note ringing across the end, reverb and echo tails.
const char* const kFixture = R"(
sound mono_ima4
  length 0.5
  layer sine freq 440 decay 0.4
  layer sine freq 1320 decay 0.2 gain 0.3

sound stereo_ima4
  channels 2
  length 0.5
  layer sine freq 330 pan -1 decay 0.4
  layer sine freq 990 pan 1 decay 0.4

sound mono_pcm
  format pcm16
  length 0.2
  layer sine freq 880 decay 0.15

sound stereo_pcm
  format pcm16
  channels 2
  length 0.2
  layer sine freq 660 pan -1 decay 0.15
  layer sine freq 1760 pan 1 decay 0.15

sound seamless
  loop
  length 0.3
  reverb 0.3 0.6
  echo 0.07 0.4 0.3
  layer sine freq 441.3 gain 0.5
  layer triangle freq 97 filter lp 400 gain 0.3
  layer sine freq 880 at 0.28 len 0.1 decay 0.3 gain 0.6
)";

// Renders the fixture into the test's folder (CAF and WAV side by side) once per test that asks.
std::string renderFixture() {
    const std::string folder = brixtest::homePath("out");
    std::filesystem::create_directories(folder);
    writeFile(brixtest::homePath("fixture.recipe"), kFixture);
    EXPECT_EQ(runTool("--out '" + folder + "' --wav '" + folder + "' '" + brixtest::homePath("fixture.recipe") + "'"),
              0);
    return folder;
}

// The PCM of the tool's WAV side file (its plain 44-byte header, then little-endian samples).
std::vector<int16_t> wavSamples(const std::string& path) {
    const std::string bytes = readFile(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

// Signal to error ratio in dB of decoded against reference, over the reference's frames, for one channel.
double snrDb(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference, int channels, int channel) {
    double signal = 0;
    double error = 0;
    for (size_t i = channel; i < reference.size(); i += channels) {
        const double d = static_cast<double>(decoded[i]) - reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        error += d * d;
    }
    return 10 * std::log10(signal / std::max(error, 1.0));
}

// How much the step from the loop's last frame to its first stands out from the steps near it (wrapping around):
// the join's change against the largest other change within window frames, worst channel. Below 1: the join is
// an ordinary step. order 1 compares differences, 2 second differences (slope changes).
double joinProminence(const std::vector<int16_t>& s, int channels, long window, int order) {
    const long frames = static_cast<long>(s.size()) / channels;
    auto at = [&](long f, int c) {
        return static_cast<double>(s[static_cast<size_t>(((f % frames) + frames) % frames * channels + c)]);
    };
    auto change = [&](long f, int c) {
        const double d1 = at(f, c) - at(f - 1, c);
        return order == 1 ? std::fabs(d1) : std::fabs(d1 - (at(f - 1, c) - at(f - 2, c)));
    };
    double worst = 0;
    for (int c = 0; c < channels; ++c) {
        double join = 0;
        for (long f = 0; f < order; ++f) {
            join = std::max(join, change(f, c)); // the changes that span the end and the start
        }
        double around = 1;
        for (long f = -window; f <= window; ++f) {
            if (f >= 0 && f < order) {
                continue;
            }
            around = std::max(around, change(f, c));
        }
        worst = std::max(worst, join / around);
    }
    return worst;
}

struct CatalogueSound {
    int id;
    const char* name;
};

const CatalogueSound kCatalogue[] = {
    {203, "activation_bird"},
    {204, "activation_fish"},
    {205, "activation_ghost"},
    {206, "activation_mouse"},
    {207, "activation_small"},
    {208, "attraction_finish"},
    {209, "attraction_loop"},
    {210, "attraction_start"},
    {211, "blob_and_objects"},
    {212, "blob_end"},
    {213, "boiling"},
    {214, "boss_idle"},
    {215, "boss_idle_map"},
    {216, "boss_lose"},
    {217, "boss_map"},
    {218, "boss_move"},
    {219, "box_open"},
    {220, "candyleg_stand_up"},
    {221, "candyleg_turn"},
    {222, "candy_away03"},
    {223, "candy_near01"},
    {224, "eat_candy01"},
    {225, "Gob_happy_star01"},
    {226, "Gob_happy_star02_1"},
    {227, "Gob_happy_star03"},
    {228, "Gob_fear02"},
    {229, "Gob_fly01"},
    {230, "Gob_fly_away01"},
    {231, "Gob_fly_away02"},
    {232, "Gob_salute_gamer01"},
    {233, "Gob_idle04"},
    {234, "Gob_idle05"},
    {235, "Gob_kick03"},
    {236, "Gob_landing03"},
    {237, "no_candy_sad01"},
    {238, "Gob_rolls01"},
    {239, "Gob_rolls03"},
    {240, "Gob_rolls05"},
    {241, "chew_small"},
    {242, "deactivation_any_ability"},
    {243, "ended_energy"},
    {244, "fish_chew"},
    {245, "pump_tap01"},
    {246, "pump_tap02"},
    {247, "pump_tap03"},
    {248, "cut_long_rope01"},
    {249, "cut_long_rope02"},
    {250, "cut_short_rope01"},
    {251, "cut_short_rope02"},
    {252, "rope_pull01"},
    {253, "rope_pull02"},
    {254, "rope_stretch01"},
    {255, "rope_stretch02"},
    {256, "rope_swing01"},
    {257, "rope_swing02"},
    {258, "catch_star01"},
    {259, "catch_star02"},
    {260, "catch_star03"},
    {261, "water_splash_idle"},
    {262, "water_splash01"},
    {263, "water_splash02"},
    {264, "item_swoosh01"},
    {265, "item_swoosh02"},
    {266, "land_kick01"},
    {267, "land_kick02"},
    {268, "universal_kick01"},
    {269, "universal_kick02"},
    {270, "wood_kick01"},
    {271, "wood_kick02"},
    {272, "icebreaker_1"},
    {273, "icebreaker_end"},
    {274, "idle_bird"},
    {275, "idle_fish"},
    {276, "idle_ghost"},
    {277, "idle_mouse"},
    {278, "idle_small"},
    {279, "impossible_ability"},
    {280, "jump_next_level"},
    {281, "loading_screen"},
    {282, "lose"},
    {283, "lose_hands"},
    {284, "map_bowl_animations_bowl_collect"},
    {285, "map_bowl_animations_bowl_start"},
    {286, "end_level01"},
    {287, "end_screen_star01"},
    {288, "end_screen_star02"},
    {289, "end_screen_star03"},
    {290, "menu_button_tap01"},
    {291, "menu_button_tap02"},
    {292, "mouth_close_bird"},
    {293, "mouth_close_fish"},
    {294, "mouth_close_mouse"},
    {295, "mouth_close_small"},
    {296, "mouth_open_bird"},
    {297, "mouth_open_fish"},
    {298, "mouth_open_mouse"},
    {299, "mouth_open_small"},
    {300, "game_music_1"},
    {301, "game_music_2"},
    {302, "game_music_3"},
    {303, "game_music_4"},
    {304, "boss_game_music"},
    {305, "menu_music"},
    {306, "open_next_level"},
    {307, "open_pack"},
    {308, "potion"},
    {309, "res_flow"},
    {310, "res_scrn_stars_simple"},
    {311, "sad_bird"},
    {312, "sad_fish"},
    {313, "sad_ghost"},
    {314, "sad_mouse"},
    {315, "sad_small"},
    {316, "shop_buy"},
    {317, "shop_popup"},
    {318, "tavlo_logo_bubbles"},
    {319, "star_gift"},
    {320, "super_power_hint_offer01"},
    {321, "teleport_in"},
    {322, "teleport_out"},
    {323, "transition_from_level"},
    {324, "triggers"},
    {325, "whee_ghost"},
    {326, "whee_mouse"},
    {327, "whee_small"},
    {328, "win"},
    {329, "win_hands"},
};

// The effects the game plays looping (the magnet's hum, the cauldron, the water, the ice digging).
const char* const kLoopedEffects[] = {"attraction_loop", "boiling", "water_splash_idle", "icebreaker_1"};

bool isMusic(int id) {
    return id >= 300 && id <= 305;
}

} // namespace

TEST(SoundSynth, WritesCafFilesInTheLayoutTheEngineReads) {
    const std::string folder = renderFixture();
    struct Case {
        const char* name;
        const char* format;
        uint32_t channels;
    };
    for (const Case& c : {Case{"mono_ima4", "ima4", 1}, Case{"stereo_ima4", "ima4", 2}, Case{"mono_pcm", "lpcm", 1},
                          Case{"stereo_pcm", "lpcm", 2}, Case{"seamless", "ima4", 1}}) {
        SCOPED_TRACE(c.name);
        const cafcheck::Caf caf = cafcheck::parseCaf(readFile(folder + "/" + c.name + ".caf"));
        ASSERT_TRUE(caf.ok) << caf.problem;
        EXPECT_EQ(caf.chunkOrder.front(), "desc");
        EXPECT_EQ(caf.chunkOrder.back(), "data");
        EXPECT_EQ(caf.rate, 22050);
        EXPECT_EQ(caf.formatId, c.format);
        EXPECT_EQ(caf.channels, c.channels);
        EXPECT_EQ(caf.editCount, 0u);
        const size_t wavFrames = wavSamples(folder + "/" + c.name + ".wav").size() / c.channels;
        ASSERT_GT(wavFrames, 0u);
        if (std::string(c.format) == "ima4") {
            EXPECT_EQ(caf.formatFlags, 0u);
            EXPECT_EQ(caf.bytesPerPacket, 34 * c.channels);
            EXPECT_EQ(caf.framesPerPacket, 64u);
            EXPECT_EQ(caf.bitsPerChannel, 0u);
            ASSERT_TRUE(caf.hasPacketTable);
            EXPECT_EQ(caf.audio.size(), static_cast<size_t>(caf.packets) * 34 * c.channels);
            EXPECT_EQ(caf.validFrames, static_cast<int64_t>(wavFrames));
            EXPECT_EQ(caf.primingFrames, 0);
            EXPECT_EQ(caf.validFrames + caf.remainderFrames, caf.packets * 64);
            EXPECT_LT(caf.remainderFrames, 64);
        } else {
            EXPECT_EQ(caf.formatFlags, 2u) << "signed little-endian integers";
            EXPECT_EQ(caf.bytesPerPacket, 2 * c.channels);
            EXPECT_EQ(caf.framesPerPacket, 1u);
            EXPECT_EQ(caf.bitsPerChannel, 16u);
            EXPECT_FALSE(caf.hasPacketTable);
            // Stored exactly as rendered, in OpenAL's layout.
            EXPECT_EQ(cafcheck::samplesOf(caf), wavSamples(folder + "/" + c.name + ".wav"));
        }
    }
}

TEST(SoundSynth, Ima4DecodesCloseToTheRenderedSound) {
    // The yardstick first: the standard's first steps (step 7 for code 7, then 16 for code 0 at index 8).
    uint8_t packet[34] = {0, 0, 0x07};
    int16_t out[64];
    decompressIMAPacket(packet, out, 1);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 13);

    const std::string folder = renderFixture();
    for (const char* name : {"mono_ima4", "stereo_ima4", "seamless"}) {
        SCOPED_TRACE(name);
        const cafcheck::Caf caf = cafcheck::parseCaf(readFile(folder + "/" + name + ".caf"));
        ASSERT_TRUE(caf.ok) << caf.problem;
        const std::vector<int16_t> decoded = cafcheck::samplesOf(caf);
        const std::vector<int16_t> rendered = wavSamples(folder + "/" + name + ".wav");
        ASSERT_GE(decoded.size(), rendered.size());
        // Each channel on its own: the stereo fixture has a different tone on each side, so swapped or
        // mis-interleaved packets would show here.
        for (int c = 0; c < static_cast<int>(caf.channels); ++c) {
            EXPECT_GT(snrDb(decoded, rendered, caf.channels, c), 24.0) << "channel " << c;
        }
        // The padding of the last packet is silence.
        for (size_t i = rendered.size(); i < decoded.size(); ++i) {
            EXPECT_LE(std::abs(decoded[i]), 64) << "padding frame " << i / caf.channels;
        }
    }
}

TEST(SoundSynth, LoopsJoinWithoutAClick) {
    // The fixture's smooth loop, exactly as rendered: the join is as smooth as any other step, slope included.
    const std::string folder = renderFixture();
    const std::vector<int16_t> rendered = wavSamples(folder + "/seamless.wav");
    ASSERT_EQ(rendered.size() % 64, 0u) << "a loop is whole IMA4 packets";
    EXPECT_LT(joinProminence(rendered, 1, 256, 1), 1.0);
    EXPECT_LT(joinProminence(rendered, 1, 256, 2), 1.5);
    const cafcheck::Caf fixture = cafcheck::parseCaf(readFile(folder + "/seamless.caf"));
    ASSERT_TRUE(fixture.ok) << fixture.problem;
    EXPECT_EQ(fixture.remainderFrames, 0);
    EXPECT_LT(joinProminence(cafcheck::samplesOf(fixture), 1, 256, 1), 1.0);

    // The bundle's music and looped effects, as a player decodes them.
    std::vector<std::string> loops(std::begin(kLoopedEffects), std::end(kLoopedEffects));
    for (const CatalogueSound& sound : kCatalogue) {
        if (isMusic(sound.id)) {
            loops.push_back(sound.name);
        }
    }
    for (const std::string& name : loops) {
        SCOPED_TRACE(name);
        const cafcheck::Caf caf = cafcheck::parseCaf(readFile(std::string(BRIX_BUNDLE_DIR) + "/" + name + ".caf"));
        ASSERT_TRUE(caf.ok) << caf.problem;
        ASSERT_EQ(caf.formatId, "ima4");
        EXPECT_EQ(caf.remainderFrames, 0) << "a loop has no padding to play";
        const std::vector<int16_t> samples = cafcheck::samplesOf(caf);
        EXPECT_LT(joinProminence(samples, caf.channels, 1024, 1), 1.0);
    }
}

TEST(SoundSynth, SameRecipesGiveIdenticalFiles) {
    // The fixture twice, and the build's own sounds again from their recipes (the music piece that is quickest
    // to make stands for the music; every effect group is remade).
    const std::string first = renderFixture();
    const std::string second = brixtest::homePath("again");
    std::filesystem::create_directories(second);
    ASSERT_EQ(runTool("--out '" + second + "' '" + brixtest::homePath("fixture.recipe") + "'"), 0);
    for (const char* name : {"mono_ima4", "stereo_ima4", "mono_pcm", "stereo_pcm", "seamless"}) {
        const std::string a = readFile(first + "/" + name + ".caf");
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, readFile(second + "/" + name + ".caf")) << name;
    }

    const std::string sources = BRIX_SOUND_SOURCES;
    const std::string remade = brixtest::homePath("remade");
    std::filesystem::create_directories(remade);
    std::string recipes = "'" + sources + "/instruments.recipe'";
    for (const char* group : {"ui", "jingles", "rope", "objects", "hero", "boss", "boss_game_music"}) {
        recipes += " '" + sources + "/" + group + ".recipe'";
    }
    ASSERT_EQ(runTool("--out '" + remade + "' " + recipes), 0);
    int compared = 0;
    for (const std::string& path : brixtest::filesIn(remade)) {
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_EQ(readFile(path), readFile(std::string(BRIX_BUNDLE_DIR) + "/" + name)) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 122);
}

TEST(SoundSynth, TheBundleHoldsEveryCatalogueSound) {
    EXPECT_EQ(std::size(kCatalogue), 127u);
    for (const CatalogueSound& sound : kCatalogue) {
        SCOPED_TRACE(std::to_string(sound.id) + " " + sound.name);
        const cafcheck::Caf caf =
            cafcheck::parseCaf(readFile(std::string(BRIX_BUNDLE_DIR) + "/" + sound.name + ".caf"));
        ASSERT_TRUE(caf.ok) << caf.problem;
        const std::vector<int16_t> samples = cafcheck::samplesOf(caf);
        const long frames = static_cast<long>(samples.size()) / caf.channels;
        const double seconds = frames / caf.rate;
        if (isMusic(sound.id)) {
            EXPECT_EQ(caf.formatId, "ima4");
            EXPECT_EQ(caf.channels, 2u);
            EXPECT_GE(seconds, 20.0) << "a piece, not a jingle";
        } else {
            EXPECT_LE(seconds, 4.0);
        }

        // Not clipped, not too quiet, no offset.
        int peak = 0;
        double sum = 0;
        for (int16_t s : samples) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            sum += s;
        }
        EXPECT_LT(peak, 32000) << "clipped or no headroom";
        EXPECT_GT(peak, 6000) << "nearly silent";
        EXPECT_LT(std::fabs(sum / samples.size()), 0.01 * 32768) << "an offset";

        // A sound played once fades in and out: no click at either end.
        const bool looped =
            isMusic(sound.id) || std::find_if(std::begin(kLoopedEffects), std::end(kLoopedEffects), [&](const char* n) {
                                     return n == std::string(sound.name);
                                 }) != std::end(kLoopedEffects);
        if (!looped) {
            const long valid = caf.hasPacketTable ? static_cast<long>(caf.validFrames) : frames;
            for (int c = 0; c < static_cast<int>(caf.channels); ++c) {
                EXPECT_LE(std::abs(samples[c]), 64) << "first frame";
                EXPECT_LE(std::abs(samples[(valid - 1) * caf.channels + c]), 256) << "last frame";
            }
        }
    }
    // Nothing else: one file per catalogue sound.
    int cafs = 0;
    for (const std::string& path : brixtest::filesIn(BRIX_BUNDLE_DIR)) {
        cafs += std::filesystem::path(path).extension() == ".caf" ? 1 : 0;
    }
    EXPECT_EQ(cafs, 127);
}

TEST(SoundSynth, RefusesMalformedRecipesWithTheirLine) {
    struct Case {
        const char* recipe;
        const char* message;
    };
    const Case cases[] = {
        {"sound a\n  length 1\n  wobble 3\n", "bad.recipe:3: unknown setting \"wobble\""},
        {"sound a\n  layer sine freq 200 len 0.1\n  level 3\n", "bad.recipe:3: level is a peak in dBFS"},
        {"music a\n  chords C\n  part lead steps 4 : | C4 H4 . . |\n", "bad.recipe:3: \"H4\" is no step"},
        {"music a\n  chords C\n  part lead steps 4 : | C4 . . |\n", "bad.recipe:3: a bar of 3 steps in a part of 4"},
        {"music a\n  bars 1\n  part lead steps 2 : | 1 5 |\n", "chord degrees need the music's chord line"},
        {"sound a\n  play nobody step 0.1 : C4\n", "line 2: no instrument \"nobody\""},
        {"sound a\n  layer sine decay 0.1\n", "line 2: a tone layer needs freq"},
        {"sound a\n  loop\n  layer sine freq 200 -> 400\n", "line 3: a layer that spans a loop can neither sweep"},
        {"sound a\n  layer sine freq 200\nsound a\n  layer sine freq 300\n", "bad.recipe:3: a is defined twice"},
        {"sound a\n  length 1\n", "a has no layer and nothing to play"},
    };
    const std::string folder = brixtest::homePath("bad");
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        writeFile(folder + "/bad.recipe", std::string(c.recipe) + "instrument lead\n  layer triangle\n");
        std::string errors;
        EXPECT_EQ(runTool("--out '" + folder + "' '" + folder + "/bad.recipe'", &errors), 1);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(folder + "/a.caf"));
    }
}
