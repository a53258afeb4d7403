#pragma once
// The style sheet for review: the hero in every form and face, the candy and the shared pieces on one page.

#include <string>

namespace art {

bool writeSampleSheet(const std::string& pngPath);

} // namespace art
