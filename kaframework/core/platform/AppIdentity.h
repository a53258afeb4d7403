#pragma once
// The names under which the program registers itself: its reverse-domain identifier and its maker's.

namespace KaNative {

constexpr const char* MAKER_IDENTIFIER = "org.brixgame";
constexpr const char* APP_IDENTIFIER = "org.brixgame.brix";

} // namespace KaNative
