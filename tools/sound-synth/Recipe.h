#pragma once
// The recipe files of bundle-src/sounds: instruments, sound effects and music pieces as plain data, read from
// their text form. bundle-src/README.md describes the text form; this header is its data model.

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

// A value that may move from one end to the other over a layer's life (exponentially).
struct Sweep {
    double from = 0;
    double to = 0;
    bool set = false;

    bool sweeps() const { return set && to != from; }
};

enum class Wave { Sine, Triangle, Square, Saw, Noise, Pink, Brown, Pluck };
enum class FilterKind { None, LowPass, HighPass, BandPass };
enum class Format { Ima4, Pcm16 };

// One synthesised voice: an oscillator or noise source with its pitch, envelope and filter.
struct Layer {
    Wave wave = Wave::Sine;
    Sweep freq;       // Hz; unset in an instrument: the note's frequency
    double ratio = 1; // times the note's (or freq's) frequency
    double glide = 0; // seconds the sweeps take; 0: the whole layer
    double at = 0;    // start, seconds after the sound's or note's start
    double len = -1;  // seconds; -1: to the end of the sound, or the note's length plus release
    double attack = 0.002;
    double decay = 0; // seconds to fall 60 dB towards sustain; 0: no decay
    double sustain = 0;
    double release = 0.01; // the last seconds of the layer fade out
    double gain = 1;
    double pan = 0; // -1 left .. 1 right
    double vibratoRate = 0;
    double vibratoDepth = 0; // semitones
    double tremoloRate = 0;
    double tremoloDepth = 0; // 0 .. 1
    double fmRatio = 0;      // 0: no frequency modulation
    Sweep fmIndex;
    FilterKind filter = FilterKind::None;
    Sweep cutoff;
    double q = 0.707;
    double drive = 0;      // tanh saturation; 0: clean
    int unison = 1;        // detuned copies
    double detune = 0;     // cents between the outermost copies
    double width = 0.5;    // pulse width of Square
    double brightness = 1; // Pluck: 1 bright .. 0 dull
    int repeat = 1;
    double every = 0;       // seconds between repeats
    double repeatPitch = 0; // semitones added per repeat
    double repeatFade = 1;  // gain factor per repeat
    int line = 0;
};

struct Instrument {
    std::string name;
    std::vector<Layer> layers;
    bool oneShot = false; // notes ring out by their decay whatever their written length
    int line = 0;
};

// A chord of the music's chord line: pitch classes from the root, the root's pitch class and the bass's.
struct Chord {
    int root = 0;
    int bass = 0;
    std::vector<int> intervals; // semitones above the root, the root (0) first
};

// A tune or a drum line: instrument, step grid and the step tokens, bar by bar.
struct Sequence {
    std::string instrument;
    double stepSeconds = 0; // sounds: a fixed step; music: 0, the bar divided into steps
    int steps = 8;          // music: steps per bar
    double at = 0;
    double gain = 1;
    double pan = 0;
    int octave = 4;
    std::vector<std::vector<std::string>> bars;
    int line = 0;
};

struct Sound {
    std::string name;
    std::string file; // the recipe file it came from
    int line = 0;
    bool music = false;
    double length = 1; // seconds (music: from tempo, meter and bars)
    double level = -3; // peak in dBFS
    Format format = Format::Ima4;
    int channels = 1;
    int rate = 22050;
    bool loop = false; // the end joins the start seamlessly
    double reverbMix = 0;
    double reverbSize = 0.5;
    double echoTime = 0;
    double echoFeedback = 0;
    double echoMix = 0;
    uint32_t seed = 0;
    double humanize = 0; // velocity spread of sequence notes
    std::vector<Layer> layers;
    std::vector<Sequence> sequences;
    // Music only.
    double tempo = 120;
    int meter = 4;
    int bars = 0;
    double swing = 0;                       // fraction of a step that every second step is late
    std::vector<std::vector<Chord>> chords; // per bar
};

struct Recipe {
    std::vector<Instrument> instruments;
    std::vector<Sound> sounds;
};

// Adds the blocks of one recipe text to into. False with a message "file:line: problem" when the text is malformed.
bool parseRecipe(const std::string& text, const std::string& fileName, Recipe& into, std::string& error);

// A frequency in Hz from a number ("440") or a note name ("A4", "C#5", "Bb3"); false when it is neither.
bool parseFrequency(const std::string& token, double& hz);
// MIDI note number of a note name ("C4" = 60); false when it is no note name.
bool parseNote(const std::string& token, int& midi);
// A chord symbol: root, quality (m, 7, maj7, m7, dim, aug, sus2, sus4, 6, m6, add9, 9, m9) and an optional /bass.
bool parseChord(const std::string& token, Chord& chord);

double midiToHz(double midi);

} // namespace soundsynth
