#pragma once
// Writes rendered sounds as Core Audio Format files: the 'caff' header, the 'desc' stream description, for IMA4 a
// 'pakt' chunk with the packet and valid-frame counts, and the 'data' chunk (edit count, then the audio bytes).
// Every number big-endian, as the format has it; 16-bit PCM samples themselves little-endian (flag 2).

#include "tools/sound-synth/Recipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

struct Rendered;

// The whole file for a rendered sound in the given encoding; IMA4 pads the last packet with silence.
std::vector<uint8_t> cafBytes(const Rendered& sound, Format format);

// A plain RIFF WAVE of the same PCM, for listening to a sound while writing its recipe.
std::vector<uint8_t> wavBytes(const Rendered& sound);

// Writes bytes to path through a temporary file and a rename, so a failed run leaves no half file behind.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace soundsynth
