#pragma once
// KeptPictures: decoded pictures kept in memory for later loads of the same unchanged file. A texture whose file is
// kept is lent the kept pixels instead of reading and decoding the file again, and gives them back where it would free
// pixels of its own. Off unless a process turns it on: the test programs do, for the build's read-only bundles, which
// every screen test loads again and whose decoding and copying (above all their large allocations under the
// sanitizers) were most of such a test's time. The game does not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum Texture2DPixelFormat : int32_t;

namespace KeptPictures {

// What a texture holds after decoding a file: its format, padded sides, used fraction and pixel bytes.
struct Picture {
    Texture2DPixelFormat format{};
    unsigned width = 0;
    unsigned height = 0;
    float maxS = 0;
    float maxT = 0;
    std::vector<uint8_t> bytes;
};

// Keeps the pictures of files below these folders (by their real paths: a link elsewhere to such a file counts), up to
// byteLimit bytes of pixels in all (past it nothing more is kept); no folders turns keeping off and forgets every
// picture. The same settings again keep what was kept.
void keepUnder(const std::vector<std::string>& folders, size_t byteLimit);

// The file a picture was kept from as it stood then: a file written anew (tests make pictures) is decoded again.
struct FileIdentity {
    long long size = -1;
    long long changedSeconds = 0;
    long long changedNanoseconds = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a load learns before reading its file, resolving and identifying the file once: the picture kept of it, or
// else whether the picture about to be decoded is to be kept (the file lies below a kept folder and this is its second
// decode for the format: a file read once is not copied), with what keep() needs of the file.
struct Lookup {
    std::shared_ptr<const Picture> picture;
    bool keepDecoded = false;
    std::string real;
    FileIdentity identity;
    Texture2DPixelFormat requested{};
};
Lookup look(const std::string& file, Texture2DPixelFormat requested);
// Keeps the picture just decoded after a look() that asked for it, when the limit allows.
void keep(const Lookup& lookup, Picture picture);

// The picture kept for this file decoded for a texture of the requested format, when the file is the same one (size,
// change time and inode) as when it was kept; null otherwise. A question only: unlike look() it counts no decode.
std::shared_ptr<const Picture> find(const std::string& file, Texture2DPixelFormat requested);

// The pixels of a kept picture (from find), lent to a texture that only reads them; the picture stays alive until they
// are given back. Under AddressSanitizer a picture's pixels are poisoned while no texture holds them, so a read after
// the last holder gave them back still fails as a use after free would.
const void* lend(std::shared_ptr<const Picture> picture);
// Where a texture frees its pixels: true when they were lent (now given back, not to be freed), false for any other
// pointer (null included).
bool giveBack(const void* pixels);

// Bytes of pixels kept now.
size_t keptBytes();

} // namespace KeptPictures
