#pragma once
// Which link schemes the desktop can open: the stand-in for asking the platform whether a link of a scheme can be
// opened. A scheme counts when an application is registered for its "x-scheme-handler/<scheme>" type in the
// desktop's association lists (the mimeapps.list files of the XDG configuration and data folders, their
// defaults.list and mimeinfo.cache). Only files are read: no helper program is started.

#include <set>
#include <string>

namespace KaNative::SchemeHandlers {

// The schemes, in lower case, that some application is registered for; read afresh on every call.
std::set<std::string> registered();
// True for a scheme as links spell it (a letter, then letters, digits, "+", "-" or ".").
bool isValidScheme(const std::string& scheme);
// Whether scheme is valid and among the schemes read by registered() (read once when asking about many).
bool canOpen(const std::string& scheme, const std::set<std::string>& registered);

} // namespace KaNative::SchemeHandlers
