#pragma once
// KaNative::FileManager: the small file layer under KaData and every other reader and writer of files: the one way
// to read a whole file, and the atomic write. The crash reporter's signal handler alone reads with bare system
// calls (nothing else is safe there).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KaData;
class KaString;

namespace KaNative {

class FileManager {
public:
    enum class ReadStatus { Ok, Missing, NotAFile, TooLarge, Unreadable };
    struct ReadResult {
        ReadStatus status = ReadStatus::Ok;
        int error = 0; // the system's reason of an unreadable file
        explicit operator bool() const { return status == ReadStatus::Ok; }
        // Why the read failed, for the caller's log line ("no such file", "larger than 4096 bytes", ...).
        std::string reason(size_t maxSize) const;
    };

    static bool fileExists(const std::string& path);
    // Reads a whole regular file into out (which loses what it held). A file larger than maxSize is not read.
    // Logs nothing: the caller says what the file was for.
    static ReadResult readFile(const std::string& path, std::string& out, size_t maxSize = SIZE_MAX);
    static ReadResult readFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize = SIZE_MAX);
    // Reads the whole file into a fresh block; length 0 when it is missing, empty or cannot be read (logged).
    static void read(KaData* data, const KaString* path);
    // Atomic: a temporary file beside the target, flushed to disk, then renamed over it; the target is not touched
    // before the rename, so a kill at any moment leaves the old file or the new one, never a short one.
    // backup = false would exclude the file from backups; this platform keeps none, so it changes nothing.
    static bool write(KaData* data, const KaString* path, bool backup);
    // mode != 0 is the new file's mode (the temporary file has it before it holds a byte); 0 keeps an existing
    // file's mode, and a new file gets 0644.
    static bool writeBytes(const void* bytes, size_t length, const std::string& path, unsigned mode = 0);

    // The disk as a test wants it: fault(path) answers the system error a write of path meets halfway (ENOSPC
    // for a full disk), or 0 to let it through. Null, as at start, lets every write through.
    using WriteFault = int (*)(const std::string& path);
    static void setWriteFault(WriteFault fault);
};

} // namespace KaNative
