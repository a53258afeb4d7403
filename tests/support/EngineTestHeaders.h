#pragma once
// The headers nearly every test includes, compiled once for the whole sanitized test build and put before each test
// source (tests/CMakeLists.txt): parsing them again in every test was about half of a test's compile time.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
