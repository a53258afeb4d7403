// sound-synth [--report] [--wav DIR] --out DIR RECIPE...: renders every sound and music piece of the recipes
// (instruments may come from any of them) to DIR/<name>.caf. --wav also writes DIR/<name>.wav for listening;
// --report logs each sound's peak, loudness and whether its length cut it off while still ringing.
// Exit status: 0 all written, 1 a recipe is malformed or a file cannot be read or written, 2 usage.

#include "kaframework/ios/KaLog.h"
#include "tools/sound-synth/CafWriter.h"
#include "tools/sound-synth/Recipe.h"
#include "tools/sound-synth/Render.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Logs the syntax and hands back the usage status, so a caller can report and leave in one return
// statement.
int usage() {
    KaLog::error("usage: sound-synth [--report] [--wav DIR] --out DIR RECIPE...");
    return 2;
}

// Works in three passes: parse the inputs into one recipe, check the names, then render and write
// sound by sound. Nothing is written until the first two have succeeded, but a failure in the last
// one leaves the files of earlier sounds in place.
int run(int argc, char** argv) {
    std::string outFolder;
    std::string wavFolder;
    bool report = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        // A trailing --out with no value fails the i + 1 test and falls through to the '-' branch,
        // which ends in usage. A value is taken as it stands: "--out --report" makes "--report"
        // the folder.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
            wavFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0) {
            report = true;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (outFolder.empty() || inputs.empty()) {
        return usage();
    }

    // Shared by all inputs and rendered only after the last is parsed, so a sound may use an
    // instrument from a later file.
    soundsynth::Recipe recipe;
    for (const std::string& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            KaLog::error("sound-synth: cannot read %s", path.c_str());
            return 1;
        }
        // The parentheses around the first iterator keep this from being parsed as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (!soundsynth::parseRecipe(text, path, recipe, error)) {
            KaLog::error("sound-synth: %s", error.c_str());
            return 1;
        }
    }
    // One set serves both kinds: the "instrument " prefix lets a sound and an instrument share a
    // name.
    std::set<std::string> names;
    for (const soundsynth::Instrument& instrument : recipe.instruments) {
        if (!names.insert("instrument " + instrument.name).second) {
            KaLog::error("sound-synth: instrument %s is defined twice", instrument.name.c_str());
            return 1;
        }
    }
    for (const soundsynth::Sound& sound : recipe.sounds) {
        // The name becomes the output file's name, so a second sound with it would overwrite the
        // first.
        if (!names.insert(sound.name).second) {
            KaLog::error("sound-synth: %s:%d: %s is defined twice", sound.file.c_str(), sound.line, sound.name.c_str());
            return 1;
        }
    }

    for (const soundsynth::Sound& sound : recipe.sounds) {
        soundsynth::Rendered rendered;
        std::string error;
        if (!soundsynth::renderSound(sound, recipe, rendered, error)) {
            KaLog::error("sound-synth: %s", error.c_str());
            return 1;
        }
        const std::string path = outFolder + "/" + sound.name + ".caf";
        if (!soundsynth::writeFileAtomically(path, soundsynth::cafBytes(rendered, sound.format))) {
            KaLog::error("sound-synth: cannot write %s", path.c_str());
            return 1;
        }
        if (!wavFolder.empty() &&
            !soundsynth::writeFileAtomically(wavFolder + "/" + sound.name + ".wav", soundsynth::wavBytes(rendered))) {
            KaLog::error("sound-synth: cannot write %s/%s.wav", wavFolder.c_str(), sound.name.c_str());
            return 1;
        }
        if (report) {
            // Length is frames over rate, whatever the channel count: 44100 frames at 22050 Hz
            // print as 2.00 s. The tail is relative to the peak, so -30 dB is flagged and -55 dB
            // is not.
            KaLog::info("%-36s %s %dch %5d Hz %6.2f s  peak %6.1f dB  rms %6.1f dB%s", sound.name.c_str(),
                        sound.format == soundsynth::Format::Ima4 ? "ima4 " : "pcm16", rendered.channels, rendered.rate,
                        static_cast<double>(rendered.frames()) / rendered.rate, rendered.peakDb, rendered.rmsDb,
                        rendered.tailDb > -40 ? "  CUT WHILE RINGING: lengthen it" : "");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
