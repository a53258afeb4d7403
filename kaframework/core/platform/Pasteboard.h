#pragma once
// Named persistent pasteboards, through which the maker's apps tell each other that they are installed. This
// platform keeps one file per pasteboard name in $XDG_RUNTIME_DIR/brix-pasteboards, else in the data folder's parent
// folder's brix-pasteboards; the folder is made (mode 0700) on the first write.

#include <string>

namespace KaNative::Pasteboard {

// The folder of the pasteboards.
std::string folder();
// Writes the text as the pasteboard's whole content (atomically). False, with a log line, for a name that is not a
// plain file name or when the file cannot be written.
bool write(const std::string& name, const std::string& text);
// The pasteboard's content; empty when it does not exist or the name is not a plain file name.
std::string read(const std::string& name);
// Looks the pasteboard up without making it: true when it exists, with its content in text (empty when it holds
// none, or more than a small text).
bool find(const std::string& name, std::string& text);

} // namespace KaNative::Pasteboard
