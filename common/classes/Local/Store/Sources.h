#pragma once
// The short names that say where stardust comes from or goes to, and from where the store is opened. Every caller
// of the wallet passes one of the currency sources; "iap" is the only one that counts as bought stardust. The
// store places and item types go to the store and its purchase events, never to the wallet. Only the texts
// matter: analytics reports them as they are.

#include <string>

namespace Sources {

// Currency sources.
inline const std::string CAULDRON = "cauldron";
inline const std::string STARSTRING = "starstring";
inline const std::string IAP = "iap";
inline const std::string SPONSORBANNER = "sponsorbanner";
inline const std::string HINTS = "hints";
inline const std::string PACK = "pack";
inline const std::string UNLOCK_ALL = "unlock_all";
inline const std::string ENERGY = "energy";

// Store places and item types. "unlockall" is an item type, not the currency source "unlock_all".
inline const std::string MAP = "map";
inline const std::string LEVSCR = "levscr";
inline const std::string PAUSEMENU = "pausemenu";
inline const std::string TABSWITCH = "tabswitch";
inline const std::string DUSTLACK = "dustlack";
inline const std::string HINT = "hint";
inline const std::string DUST = "dust";
inline const std::string LEVELPACK = "levelpack";
inline const std::string UNLOCKALL = "unlockall";

} // namespace Sources
