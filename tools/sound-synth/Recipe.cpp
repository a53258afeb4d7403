/*
 * Reads the text of a recipe line by line into a Recipe's instruments and sounds. A header line
 * opens a block, the lines after it fill a draft of that block, and the next header or the end of
 * the text checks the draft and appends it. Play and part lines start a sequence, which bar lines
 * directly below may extend. The first problem ends the parse with a message naming file and line,
 * and blocks appended before it stay in the Recipe. The note, frequency and chord readers at the
 * end serve the parser and can be called on their own.
 */
#include "tools/sound-synth/Recipe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace soundsynth {

namespace {

// Splits on runs of whitespace, so no word is empty and a blank line gives no words. The statement
// code relies on this when it looks at the first character of the first word.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Accepts a token only if strtod consumes all of it and the result is finite, so "12x", "inf" and
// "nan" fail. An empty token needs its own test, as strtod would stop at its end at once and leave
// 0. The output may be overwritten even when the result is false.
bool parseNumber(const std::string& token, double& value) {
    if (token.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// Semitones above C. Only capitals count as note letters, which leaves the small b free to mean a
// flat.
int pitchClassOf(char letter) {
    switch (letter) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return -1;
    }
}

// Reads a pitch class with its accidental from text at pos; -1 when there is none.
int readPitchClass(const std::string& text, size_t& pos) {
    if (pos >= text.size()) {
        return -1;
    }
    int pc = pitchClassOf(text[pos]);
    if (pc < 0) {
        return -1;
    }
    // The position moves only once a letter is recognised, so after a success it stands on the
    // first character behind the pitch class, where the callers go on with the octave or chord
    // quality.
    ++pos;
    if (pos < text.size() && text[pos] == '#') {
        ++pc;
        ++pos;
    } else if (pos < text.size() && text[pos] == 'b') {
        --pc;
        ++pos;
    }
    // Wraps into 0 to 11: Cb gives -1 and becomes 11, B# gives 12 and becomes 0.
    return (pc + 12) % 12;
}

// Semitone offsets from the root, keyed by the exact text between the root and any slash, so "Am7"
// looks up "m7" and gets 0, 3, 7, 10. The ninths are 14, an octave and a whole tone, and are not
// folded back into the octave.
const std::map<std::string, std::vector<int>>& chordQualities() {
    static const std::map<std::string, std::vector<int>> qualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},     {"dim", {0, 3, 6}},
        {"dim7", {0, 3, 6, 9}},   {"m7b5", {0, 3, 6, 10}},   {"aug", {0, 4, 8}},
        {"sus2", {0, 2, 7}},      {"sus4", {0, 5, 7}},       {"7sus4", {0, 5, 7, 10}},
        {"6", {0, 4, 7, 9}},      {"m6", {0, 3, 7, 9}},      {"add9", {0, 4, 7, 14}},
        {"9", {0, 4, 7, 10, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"maj9", {0, 4, 7, 11, 14}},
        {"madd9", {0, 3, 7, 14}},
    };
    return qualities;
}

// One step token of a sequence: rest, hold, hit, note, explicit chord or chord degree (with accent marks).
bool validStepToken(const std::string& token) {
    // These tokens are taken only bare. With an accent mark, "x!" falls through to the note reader
    // and is refused.
    if (token == "." || token == "-" || token == "x" || token == "X" || token == "o") {
        return true;
    }
    std::string body = token;
    // Strips one accent mark only; in "C4!!" the second stays in the body and makes the octave
    // unreadable.
    if (!body.empty() && (body.back() == '!' || body.back() == '?')) {
        body.pop_back();
    }
    if (body == "c") {
        return true;
    }
    if (body.empty()) {
        return false;
    }
    // A leading digit means a chord degree: 1, 3, 5, 7, 8 or 9, with at most one ^ or v behind it.
    // So "5^" passes, while "2" and "10" do not.
    if (body[0] >= '1' && body[0] <= '9') {
        if (body.size() > 2 || (body[0] != '1' && body[0] != '3' && body[0] != '5' && body[0] != '7' &&
                                body[0] != '8' && body[0] != '9')) {
            return false;
        }
        return body.size() == 1 || body[1] == '^' || body[1] == 'v';
    }
    size_t start = 0;
    // Checks each note of a chord such as "C4+E4+G4". The bound includes the end of the text, so
    // the plus in "C4+" leads to one more, empty note, which is refused.
    while (start <= body.size()) {
        size_t plus = body.find('+', start);
        std::string note = body.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        // The note number is thrown away: only the spelling is tested here, and the sequence keeps
        // the token as text.
        int midi = 0;
        if (!parseNote(note, midi)) {
            return false;
        }
        if (plus == std::string::npos) {
            break;
        }
        start = plus + 1;
    }
    return true;
}

// State for one pass over one text. Recipe and error are references, so both must outlive the
// parser. The draft that matches the block kind is the one being filled, and it reaches the recipe
// only through finishBlock.
class Parser {
public:
    Parser(const std::string& fileName, Recipe& recipe, std::string& error)
        : fileName_(fileName), recipe_(recipe), error_(error) {}

    bool parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            const size_t hash = raw.find('#');
            // A '#' right after a note letter is a sharp, not a comment.
            size_t comment = std::string::npos;
            // Steps over sharps until a '#' that starts a comment: in "part F#4 # lead" the first
            // follows an F and is kept, the second follows a space and cuts the line. A comment
            // therefore needs a space after a capital A to G. With no such '#', the whole line is
            // kept.
            for (size_t i = hash; i != std::string::npos; i = raw.find('#', i + 1)) {
                if (i == 0 || !(raw[i - 1] >= 'A' && raw[i - 1] <= 'G')) {
                    comment = i;
                    break;
                }
            }
            const std::string content = raw.substr(0, comment);
            std::vector<std::string> words = splitWords(content);
            if (words.empty()) {
                continue;
            }
            if (!statement(words, content)) {
                return false;
            }
        }
        // No header follows the last block, so it has to be closed here or it would be lost.
        return finishBlock();
    }

private:
    enum class Block { None, Instrument, Sound };

    // Returns false in every case, so that callers can report a problem and give up in one return
    // statement. The line named is the one being read.
    bool fail(const std::string& problem) {
        error_ = fileName_ + ":" + std::to_string(line_) + ": " + problem;
        return false;
    }

    // Handles one non-empty line. The order of the tests matters: headers are accepted in any
    // state, bar lines must be seen before the continuation flag is cleared, and what remains
    // needs an open block.
    bool statement(const std::vector<std::string>& words, const std::string& content) {
        const std::string& key = words[0];
        if (key == "instrument" || key == "sound" || key == "music") {
            // The former block must be checked and stored before its draft is reset below.
            if (!finishBlock()) {
                return false;
            }
            if (words.size() != 2 && !(key == "instrument" && words.size() == 3 && words[2] == "oneshot")) {
                return fail(key + " needs exactly one name");
            }
            if (key == "instrument") {
                block_ = Block::Instrument;
                // Starting from a fresh value keeps settings of the previous instrument from
                // leaking into this one.
                instrument_ = Instrument{};
                instrument_.name = words[1];
                instrument_.oneShot = words.size() == 3;
                instrument_.line = line_;
            } else {
                block_ = Block::Sound;
                sound_ = Sound{};
                sound_.name = words[1];
                sound_.file = fileName_;
                sound_.line = line_;
                // Defaults for music, set at the header so that later channels and rate lines in
                // the block can replace them.
                if (key == "music") {
                    sound_.music = true;
                    sound_.loop = true;
                    sound_.channels = 2;
                    sound_.rate = 32000;
                }
            }
            return true;
        }
        if (key[0] == '|') {
            // A header does not clear the continuation flag. The test for an empty sequence list
            // is what refuses a bar line straight below a new sound's header.
            if (block_ != Block::Sound || sound_.sequences.empty() || !continuation_) {
                return fail("a bar line continues no play or part line");
            }
            // Passes the raw content rather than the words, because bar lines may touch the steps.
            return addSteps(sound_.sequences.back(), content);
        }
        // Any other line inside or outside a block ends the run of bar lines; only a new play or
        // part line allows them again.
        continuation_ = false;
        if (block_ == Block::None) {
            return fail("\"" + key + "\" outside an instrument, sound or music block");
        }
        if (key == "layer") {
            Layer layer;
            if (!parseLayer(words, layer)) {
                return false;
            }
            (block_ == Block::Instrument ? instrument_.layers : sound_.layers).push_back(layer);
            return true;
        }
        if (block_ == Block::Instrument) {
            if (key == "oneshot" && words.size() == 1) {
                instrument_.oneShot = true;
                return true;
            }
            return fail("unknown instrument setting \"" + key + "\"");
        }
        return soundSetting(words, content);
    }

    // Fills out with exactly count values or fails, so a caller may index up to count without a
    // further check. The extra one in the size test is the setting's name.
    bool numbers(const std::vector<std::string>& words, size_t count, std::vector<double>& out) {
        if (words.size() != count + 1) {
            return fail("\"" + words[0] + "\" takes " + std::to_string(count) + " number(s)");
        }
        out.clear();
        for (size_t i = 1; i < words.size(); ++i) {
            double v = 0;
            if (!parseNumber(words[i], v)) {
                return fail("\"" + words[i] + "\" is no number");
            }
            out.push_back(v);
        }
        return true;
    }

    bool soundSetting(const std::vector<std::string>& words, const std::string& content) {
        const std::string& key = words[0];
        std::vector<double> v;
        if (key == "loop" && words.size() == 1) {
            sound_.loop = true;
            return true;
        }
        if (key == "format") {
            if (words.size() == 2 && words[1] == "ima4") {
                sound_.format = Format::Ima4;
            } else if (words.size() == 2 && words[1] == "pcm16") {
                sound_.format = Format::Pcm16;
            } else {
                return fail("format is ima4 or pcm16");
            }
            return true;
        }
        if (key == "play" || key == "part") {
            // Fails when the keyword and the kind of block disagree: part is for music, play for
            // other sounds.
            if ((key == "part") != sound_.music) {
                return fail(sound_.music ? "music takes part lines, not play lines" : "a sound takes play lines");
            }
            return parseSequence(words, content);
        }
        if (key == "chords") {
            if (!sound_.music) {
                return fail("chords belong to music");
            }
            return parseChords(words);
        }
        // Lists the numeric settings with their number of values. A name missing here is refused
        // as unknown, so a new setting needs an entry as well as a branch below.
        const std::map<std::string, size_t> counts = {
            {"length", 1}, {"level", 1}, {"channels", 1}, {"rate", 1}, {"reverb", 2}, {"echo", 3},
            {"seed", 1},   {"tempo", 1}, {"meter", 1},    {"bars", 1}, {"swing", 1},  {"humanize", 1},
        };
        auto it = counts.find(key);
        if (it == counts.end()) {
            return fail("unknown setting \"" + key + "\"");
        }
        if (!numbers(words, it->second, v)) {
            return false;
        }
        if (key == "length") {
            if (v[0] <= 0 || v[0] > 120) {
                return fail("length is between 0 and 120 seconds");
            }
            sound_.length = v[0];
        } else if (key == "level") {
            if (v[0] > 0) {
                return fail("level is a peak in dBFS, at most 0");
            }
            sound_.level = v[0];
        } else if (key == "channels") {
            if (v[0] != 1 && v[0] != 2) {
                return fail("channels is 1 or 2");
            }
            sound_.channels = static_cast<int>(v[0]);
        } else if (key == "rate") {
            if (v[0] < 8000 || v[0] > 48000 || v[0] != std::floor(v[0])) {
                return fail("rate is a whole number of Hz from 8000 to 48000");
            }
            sound_.rate = static_cast<int>(v[0]);
        } else if (key == "reverb") {
            sound_.reverbMix = v[0];
            sound_.reverbSize = v[1];
        } else if (key == "echo") {
            if (v[0] <= 0 || v[1] < 0 || v[1] >= 1) {
                return fail("echo takes a time above 0, a feedback from 0 to below 1 and a mix");
            }
            sound_.echoTime = v[0];
            sound_.echoFeedback = v[1];
            sound_.echoMix = v[2];
        } else if (key == "seed") {
            sound_.seed = static_cast<uint32_t>(v[0]);
        } else if (key == "humanize") {
            sound_.humanize = v[0];
        } else {
            // Only tempo, meter, bars and swing get this far, and all four are for music; the
            // branches above serve both kinds of sound.
            if (!sound_.music) {
                return fail("\"" + key + "\" belongs to music");
            }
            if (key == "tempo") {
                if (v[0] < 30 || v[0] > 240) {
                    return fail("tempo is 30 to 240 beats a minute");
                }
                sound_.tempo = v[0];
            } else if (key == "meter") {
                if (v[0] < 1 || v[0] > 16) {
                    return fail("meter is 1 to 16 beats a bar");
                }
                sound_.meter = static_cast<int>(v[0]);
            } else if (key == "bars") {
                // Zero or less is accepted and means that finishBlock takes the number of bars
                // from the chord lines.
                sound_.bars = static_cast<int>(v[0]);
            } else if (key == "swing") {
                sound_.swing = v[0];
            }
        }
        return true;
    }

    // Groups chords into bars, and further chord lines append to the same list. "| Am F | G |"
    // gives two bars, the first with two chords. Empty bars are dropped, so leading and doubled
    // bar lines add nothing. A bar line is recognised only at the ends of a word: "Am|F" fails as
    // no chord.
    bool parseChords(const std::vector<std::string>& words) {
        std::vector<Chord> bar;
        auto endBar = [&]() {
            if (!bar.empty()) {
                sound_.chords.push_back(bar);
                bar.clear();
            }
        };
        for (size_t i = 1; i < words.size(); ++i) {
            std::string w = words[i];
            // Bar lines may touch the chord symbols.
            while (!w.empty() && w.front() == '|') {
                endBar();
                w.erase(0, 1);
            }
            // The bar is closed only after the chord in this word has been added, since the
            // trailing bar line comes behind it.
            bool barAfter = false;
            while (!w.empty() && w.back() == '|') {
                barAfter = true;
                w.pop_back();
            }
            if (!w.empty()) {
                Chord chord;
                if (!parseChord(w, chord)) {
                    return fail("\"" + w + "\" is no chord");
                }
                bar.push_back(chord);
            }
            if (barAfter) {
                endBar();
            }
        }
        // The last bar of a line needs no closing bar line, which also means that a bar cannot run
        // on into the next chord line.
        endBar();
        return true;
    }

    bool parseSequence(const std::vector<std::string>& words, const std::string& content) {
        // The steps follow a colon on the same line, or come on the bar lines after it.
        const size_t colon = std::min(content.find(':'), content.size());
        // Without a colon the position equals the content's size, so the whole line is the head.
        std::vector<std::string> head = splitWords(content.substr(0, colon));
        if (head.size() < 2) {
            return fail(words[0] + " needs an instrument");
        }
        Sequence seq;
        // The name is kept as written and not looked up here, so parsing does not depend on the
        // instrument having been defined already.
        seq.instrument = head[1];
        seq.line = line_;
        // After the instrument the head is pairs of name and value, hence the step of two.
        for (size_t i = 2; i < head.size(); i += 2) {
            if (i + 1 >= head.size()) {
                return fail("\"" + head[i] + "\" needs a value");
            }
            double v = 0;
            if (!parseNumber(head[i + 1], v)) {
                return fail("\"" + head[i + 1] + "\" is no number");
            }
            const std::string& k = head[i];
            // The conditions also do the range checks. A step of 0, steps outside 1 to 64, or
            // either name in the wrong kind of block drops through to the error at the end of the
            // chain.
            if (k == "step" && !sound_.music && v > 0) {
                seq.stepSeconds = v;
            } else if (k == "steps" && sound_.music && v >= 1 && v <= 64) {
                seq.steps = static_cast<int>(v);
            } else if (k == "at") {
                seq.at = v;
            } else if (k == "gain") {
                seq.gain = v;
            } else if (k == "pan") {
                seq.pan = v;
            } else if (k == "octave") {
                seq.octave = static_cast<int>(v);
            } else {
                return fail("unknown or out-of-range sequence setting \"" + k + "\"");
            }
        }
        if (!sound_.music && seq.stepSeconds <= 0) {
            return fail("play needs a step in seconds");
        }
        // Stored before its steps are read, because addSteps fills the stored copy, here and again
        // for each bar line below.
        sound_.sequences.push_back(seq);
        continuation_ = true;
        // A head without a colon is valid so far; if no bar lines follow, finishBlock reports the
        // missing steps.
        return colon < content.size() ? addSteps(sound_.sequences.back(), content.substr(colon + 1)) : true;
    }

    // Appends the bars in the text to the sequence. Bar lines get spaces around them first, so
    // "C4|E4" splits into three tokens. Every token is checked before it is stored, so the stored
    // bars hold only valid spellings.
    bool addSteps(Sequence& seq, const std::string& text) {
        std::string spaced;
        for (char c : text) {
            if (c == '|') {
                spaced += " | ";
            } else {
                spaced += c;
            }
        }
        std::vector<std::string> tokens = splitWords(spaced);
        std::vector<std::string> bar;
        auto endBar = [&]() {
            // An empty bar counts as success and is not stored, so bar lines at the start and end
            // of a line, or doubled ones, do no harm.
            if (bar.empty()) {
                return true;
            }
            // In music each bar must have exactly the part's number of steps; in other sounds a
            // bar may have any length.
            if (sound_.music && static_cast<int>(bar.size()) != seq.steps) {
                return fail("a bar of " + std::to_string(bar.size()) + " steps in a part of " +
                            std::to_string(seq.steps));
            }
            seq.bars.push_back(bar);
            bar.clear();
            return true;
        };
        for (const std::string& t : tokens) {
            if (t == "|") {
                if (!endBar()) {
                    return false;
                }
                continue;
            }
            if (!validStepToken(t)) {
                return fail("\"" + t + "\" is no step (note, chord degree, x, ., -)");
            }
            bar.push_back(t);
        }
        // Closes the last bar even without a bar line, so each line of steps must end on a full
        // bar in music.
        return endBar();
    }

    // Reads "value" or "value -> value" after the word at i and leaves i on the last word used, so
    // that the caller's loop moves on to the next setting. For "freq C4 -> C5 gain 1" it starts on
    // freq and ends on C5. With frequency set, values may be notes or Hz and must be above 0;
    // otherwise they are plain numbers.
    bool sweepAt(const std::vector<std::string>& w, size_t& i, Sweep& sweep, bool frequency) {
        auto value = [&](const std::string& token, double& out) {
            return frequency ? parseFrequency(token, out) : parseNumber(token, out);
        };
        if (i + 1 >= w.size() || !value(w[i + 1], sweep.from)) {
            return fail("\"" + w[i] + "\" needs a value");
        }
        // Without an arrow both ends are equal, which makes the value constant.
        sweep.to = sweep.from;
        sweep.set = true;
        i += 1;
        // An arrow with nothing behind it is not consumed; the caller then meets it as an unknown
        // layer setting.
        if (i + 2 < w.size() && w[i + 1] == "->") {
            if (!value(w[i + 2], sweep.to)) {
                return fail("\"" + w[i + 2] + "\" is no value to sweep to");
            }
            i += 2;
        }
        if (frequency && (sweep.from <= 0 || sweep.to <= 0)) {
            return fail("frequencies are above 0");
        }
        return true;
    }

    bool parseLayer(const std::vector<std::string>& w, Layer& layer) {
        layer.line = line_;
        static const std::map<std::string, Wave> waves = {
            {"sine", Wave::Sine},   {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw},
            {"noise", Wave::Noise}, {"pink", Wave::Pink},         {"brown", Wave::Brown},   {"pluck", Wave::Pluck},
        };
        if (w.size() < 2 || !waves.count(w[1])) {
            return fail("layer needs a wave: sine, triangle, square, saw, noise, pink, brown or pluck");
        }
        layer.wave = waves.at(w[1]);
        // Holds pointers into the layer being filled, so unlike the table of waves it must be
        // built anew on each call and cannot be static.
        const std::map<std::string, double*> plain = {
            {"ratio", &layer.ratio},
            {"glide", &layer.glide},
            {"at", &layer.at},
            {"len", &layer.len},
            {"attack", &layer.attack},
            {"decay", &layer.decay},
            {"sustain", &layer.sustain},
            {"release", &layer.release},
            {"gain", &layer.gain},
            {"pan", &layer.pan},
            {"q", &layer.q},
            {"drive", &layer.drive},
            {"width", &layer.width},
            {"brightness", &layer.brightness},
            {"pitch", &layer.repeatPitch},
            {"fade", &layer.repeatFade},
        };
        // Each branch advances i over the values it used and the loop adds the step to the next
        // name. A branch that forgets this would have its own values read as setting names.
        for (size_t i = 2; i < w.size(); ++i) {
            const std::string& k = w[i];
            auto number = [&](size_t at, double& out) {
                if (at >= w.size() || !parseNumber(w[at], out)) {
                    return fail("\"" + k + "\" needs a number");
                }
                return true;
            };
            if (plain.count(k)) {
                if (!number(i + 1, *plain.at(k))) {
                    return false;
                }
                i += 1;
            } else if (k == "freq") {
                if (!sweepAt(w, i, layer.freq, true)) {
                    return false;
                }
            } else if (k == "vibrato" || k == "tremolo") {
                double rate = 0;
                double depth = 0;
                if (!number(i + 1, rate) || !number(i + 2, depth)) {
                    return false;
                }
                (k == "vibrato" ? layer.vibratoRate : layer.tremoloRate) = rate;
                (k == "vibrato" ? layer.vibratoDepth : layer.tremoloDepth) = depth;
                i += 2;
            } else if (k == "fm") {
                if (!number(i + 1, layer.fmRatio)) {
                    return false;
                }
                // Moves onto the ratio, because sweepAt expects its value in the word after i.
                i += 1;
                if (!sweepAt(w, i, layer.fmIndex, false)) {
                    return false;
                }
            } else if (k == "filter") {
                static const std::map<std::string, FilterKind> kinds = {
                    {"lp", FilterKind::LowPass}, {"hp", FilterKind::HighPass}, {"bp", FilterKind::BandPass}};
                if (i + 1 >= w.size() || !kinds.count(w[i + 1])) {
                    return fail("filter is lp, hp or bp");
                }
                layer.filter = kinds.at(w[i + 1]);
                // Moves onto the filter kind, so that sweepAt finds the cutoff right behind it.
                i += 1;
                if (!sweepAt(w, i, layer.cutoff, true)) {
                    return false;
                }
            } else if (k == "unison") {
                double count = 0;
                if (!number(i + 1, count) || !number(i + 2, layer.detune)) {
                    return false;
                }
                // Checked while still a double, so the conversion to int only sees 1 to 8.
                if (count < 1 || count > 8) {
                    return fail("unison is 1 to 8 voices");
                }
                layer.unison = static_cast<int>(count);
                i += 2;
            } else if (k == "repeat") {
                double count = 0;
                if (!number(i + 1, count) || !number(i + 2, layer.every)) {
                    return false;
                }
                if (count < 1 || count > 64) {
                    return fail("repeat is 1 to 64 times");
                }
                layer.repeat = static_cast<int>(count);
                i += 2;
            } else {
                return fail("unknown layer setting \"" + k + "\"");
            }
        }
        // Checked after the loop, as these settings may come in any order and any of them may be
        // left out.
        if (layer.attack < 0 || layer.decay < 0 || layer.release < 0 || layer.q <= 0) {
            return fail("attack, decay and release are 0 or more, q above 0");
        }
        return true;
    }

    // Checks the open draft, completes it and appends it to the recipe. With no block open it
    // succeeds and does nothing, which lets the first header and an empty text pass.
    bool finishBlock() {
        if (block_ == Block::Instrument) {
            if (instrument_.layers.empty()) {
                return fail("instrument " + instrument_.name + " has no layer");
            }
            recipe_.instruments.push_back(instrument_);
        } else if (block_ == Block::Sound) {
            if (sound_.layers.empty() && sound_.sequences.empty()) {
                return fail(sound_.name + " has no layer and nothing to play");
            }
            for (const Sequence& seq : sound_.sequences) {
                if (seq.bars.empty()) {
                    // Builds the message itself to name the line of the play or part; fail would
                    // name the line at which the block ended.
                    error_ = fileName_ + ":" + std::to_string(seq.line) + ": " + seq.instrument + " has no steps";
                    return false;
                }
            }
            if (sound_.music) {
                // An explicit number of bars wins; otherwise there is one for each bar of chords.
                if (sound_.bars <= 0) {
                    sound_.bars = static_cast<int>(sound_.chords.size());
                }
                if (sound_.bars <= 0) {
                    return fail("music " + sound_.name + " needs bars or a chord line");
                }
                // Replaces any length given in the block, so bars, meter and tempo decide: 8 bars
                // of 4 beats at 120 a minute last 8 * 4 * 60 / 120 = 16 seconds.
                sound_.length = sound_.bars * sound_.meter * 60.0 / sound_.tempo;
            }
            recipe_.sounds.push_back(sound_);
        }
        block_ = Block::None;
        return true;
    }

    std::string fileName_;
    Recipe& recipe_;
    std::string& error_;
    // Raised before a line is handled, so messages count from 1.
    int line_ = 0;
    Block block_ = Block::None;
    // True while the last statement was a play or part line or bar lines below it; blank and
    // comment lines do not end it.
    bool continuation_ = false;
    Instrument instrument_;
    Sound sound_;
};

} // namespace

// Reads a capital letter, an optional accidental and an octave from -1 to 9 as a MIDI number: C4
// is 12 * 5 + 0 = 60 and A4 is 69. The octave is required, and the output may be set even when the
// result is false.
bool parseNote(const std::string& token, int& midi) {
    size_t pos = 0;
    const int pc = readPitchClass(token, pos);
    if (pc < 0 || pos >= token.size()) {
        return false;
    }
    // The octave of B#/Cb belongs to the written letter.
    int letterPc = pitchClassOf(token[0]);
    // The accidental is added to the unwrapped letter. Cb4 is 60 - 1 = 59, whereas the wrapped
    // pitch class 11 would give 71. Reading the second character is valid because the test above
    // left at least one behind the pitch class.
    int shift = 0;
    if (token[1] == '#') {
        shift = 1;
    } else if (token[1] == 'b') {
        shift = -1;
    }
    const std::string octaveText = token.substr(pos);
    char* end = nullptr;
    const long octave = std::strtol(octaveText.c_str(), &end, 10);
    if (!end || *end != '\0' || octave < -1 || octave > 9) {
        return false;
    }
    midi = static_cast<int>(12 * (octave + 1)) + letterPc + shift;
    // The octave limits alone are not enough: G9 is 127 and passes, A9 would be 129 and Cb-1 would
    // be -1.
    return midi >= 0 && midi <= 127;
}

// Tries a note name first and then a plain number of Hz, so "A4" and "440" give the same result.
// The sign of a plain number is left to the caller to check.
bool parseFrequency(const std::string& token, double& hz) {
    int midi = 0;
    if (parseNote(token, midi)) {
        hz = midiToHz(midi);
        return true;
    }
    return parseNumber(token, hz);
}

// Reads a root, a quality and an optional bass after a slash: "Am7/G" gives root 9, bass 7 and the
// intervals of m7. The chord is written only once all parts are valid, so a failure leaves it
// untouched.
bool parseChord(const std::string& token, Chord& chord) {
    size_t pos = 0;
    const int root = readPitchClass(token, pos);
    if (root < 0) {
        return false;
    }
    std::string quality = token.substr(pos);
    // The bass is the root unless a slash names another.
    int bass = root;
    const size_t slash = quality.find('/');
    if (slash != std::string::npos) {
        size_t bassPos = 0;
        const std::string bassText = quality.substr(slash + 1);
        bass = readPitchClass(bassText, bassPos);
        // The bass must be a pitch class and nothing more, so "C/G7" is refused.
        if (bass < 0 || bassPos != bassText.size()) {
            return false;
        }
        quality = quality.substr(0, slash);
    }
    auto it = chordQualities().find(quality);
    if (it == chordQualities().end()) {
        return false;
    }
    chord.root = root;
    chord.bass = bass;
    chord.intervals = it->second;
    return true;
}

// Equal temperament around A4, number 69, at 440 Hz: 12 more doubles the frequency, so 81 gives
// 880. The argument is a double, so pitches between two semitones work too.
double midiToHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Each call uses a new parser, so line numbers start again, while the results are appended to the
// given Recipe. Several texts can thus be gathered in one.
bool parseRecipe(const std::string& text, const std::string& fileName, Recipe& into, std::string& error) {
    Parser parser(fileName, into, error);
    return parser.parse(text);
}

} // namespace soundsynth
