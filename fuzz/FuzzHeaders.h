#pragma once
// The headers nearly every fuzz target includes, compiled once and put before each target's source
// (fuzz/CMakeLists.txt): parsing them again in each was most of a target's compile time.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>
