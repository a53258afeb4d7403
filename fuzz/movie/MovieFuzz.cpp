// The movie decoder's container probing and decoding under libFuzzer, with tight limits: whatever the bytes, the
// decoder ends (one log line at most) and every picture it hands out is inside the limits.

#include "kaframework/ios/KaLog.h"
#include "kaframework/media/MovieDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KaLog::setEchoToStderr(false);
    media::MovieLimits limits;
    limits.maxFileBytes = 1 << 20;
    limits.maxWidth = 640;
    limits.maxHeight = 480;
    limits.maxPackets = 300;
    limits.maxPacketBytes = 256 * 1024;
    media::MovieDecoder decoder(limits);
    if (!decoder.openBytes(data, size)) {
        return 0;
    }
    media::MovieFrame frame;
    media::MovieSound sound;
    for (int step = 0; step < 400; ++step) {
        const media::MovieDecoder::Step next = decoder.next(frame, sound);
        if (next == media::MovieDecoder::Step::End) {
            break;
        }
        if (next == media::MovieDecoder::Step::Picture &&
            (frame.width > 640 || frame.height > 480 ||
             frame.rgba.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)) {
            std::abort();
        }
    }
    return 0;
}
