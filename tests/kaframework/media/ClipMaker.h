#pragma once
// Small clips made on the spot with FFmpeg's own MPEG-4 encoder in a Matroska file: any width and height (odd ones
// too) and picture stamps of the test's choosing, which no sample clip has.

#include <string>
#include <vector>

namespace brixtest {

struct ClipShape {
    int width = 16;
    int height = 16;
    // The stamp of each picture, in seconds (Matroska keeps them to the millisecond).
    std::vector<double> stamps = {0.0, 1.0 / 24, 2.0 / 24};
};

// Writes the clip to path: every picture red on its left half and blue on its right. False with error set.
bool makeClip(const std::string& path, const ClipShape& shape, std::string& error);

} // namespace brixtest
