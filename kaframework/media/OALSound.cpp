#include "kaframework/media/OALSound.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/CafFile.h"
#include "kaframework/media/SoundContext.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// No sound of the game comes near this; a larger file is not read into memory.
constexpr std::streamoff MAX_FILE_BYTES = 128 << 20;

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0 || length > MAX_FILE_BYTES) {
        error = "cannot be read or is too large";
        return false;
    }
    bytes.resize(size_t(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        error = "cannot be read";
        return false;
    }
    return true;
}

bool readSamples(const std::string& path, SoundSamples& samples, std::string& error) {
    std::vector<uint8_t> bytes;
    CafAudio audio;
    return readFile(path, bytes, error) && readCaf(bytes.data(), bytes.size(), audio, error) &&
           decodeCafSamples(audio, samples, error);
}

} // namespace

OALSound* OALSound::createWithPath(KaString* path) {
    OALSound* sound = kaAlloc<OALSound>();
    if (!sound->initWithPath(path)) {
        release(sound);
        return nullptr;
    }
    return autorelease(sound);
}

OALSound* OALSound::initWithPath(KaString* path) {
    looping = false;
    buffer = 0;
    std::string file = path ? path->getUtf8() : std::string();
    std::vector<uint8_t> bytes;
    CafAudio audio;
    SoundShape shape;
    std::string error;
    // Checked without decoding: the samples would only be thrown away, and the loading thread's allocator keeps
    // the pages it grew for them.
    if (!readFile(file, bytes, error) || !readCaf(bytes.data(), bytes.size(), audio, error) ||
        !describeCafSamples(audio, shape, error)) {
        KaLog::error("Sound %s not loaded: %s", file.c_str(), error.c_str());
        return nullptr;
    }
    format = shape.format;
    size = int32_t(shape.bytes);
    frequency = shape.frequency;
    path_ = std::move(file);
    return this;
}

void OALSound::prepareBuffer() {
    if (buffer != 0 || path_.empty()) {
        return;
    }
    const std::string file = std::move(path_);
    path_.clear();
    SoundSamples samples;
    std::string error;
    if (!readSamples(file, samples, error)) {
        KaLog::error("Sound %s stays silent: %s", file.c_str(), error.c_str());
        return;
    }
    // The file may have changed since it was loaded: the buffer takes what it holds now.
    format = samples.format;
    size = int32_t(samples.bytes.size());
    frequency = samples.frequency;
    SoundContext::upload(this, std::move(samples.bytes));
}

void OALSound::dealloc() {
    SoundContext::forget(this);
    KaObject::dealloc();
}
