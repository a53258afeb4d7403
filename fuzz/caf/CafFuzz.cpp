// Untrusted bytes through the CAF reader and the sample decoder the sounds are loaded with.

#include "kaframework/ios/KaLog.h"
#include "kaframework/media/CafFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CafAudio audio;
    std::string error;
    if (!readCaf(data, size, audio, error)) {
        return 0;
    }
    // The audio bytes lie inside the file.
    if (audio.data < data || audio.dataByteCount > size_t(data + size - audio.data)) {
        std::abort();
    }
    SoundSamples samples;
    if (!decodeCafSamples(audio, samples, error)) {
        return 0;
    }
    if (samples.frequency <= 0 || samples.bytes.size() > size_t(INT32_MAX)) {
        std::abort();
    }
    if (audio.formatId == CAF_FORMAT_IMA4 &&
        samples.bytes.size() != audio.packetCount * 64 * audio.channelsPerFrame * sizeof(int16_t)) {
        std::abort();
    }
    // Every sample was written: the memory checker sees a read of anything left over.
    unsigned sum = 0;
    for (size_t i = 0; i < samples.bytes.size(); i += 61) {
        sum += samples.bytes[i];
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
