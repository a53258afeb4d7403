#pragma once
// DataFolderLock: one game per data folder. Two games writing one folder each write their own older record over
// the other's, and a purchase credited by one is gone when the other quits. The lock is an advisory lock (flock)
// on a file in the folder, held through a descriptor of this process: it ends with the process, a kill included,
// so nothing is left to clear by hand. The file stays; its content (the holder's process id) is only for the
// message. Children the game starts never inherit the descriptor.

#include <string>

namespace KaNative {

class DataFolderLock {
public:
    // The lock file's name inside the data folder.
    static constexpr const char* FILE_NAME = "brix.lock";

    enum class Outcome {
        Held,   // this process holds the folder now
        InUse,  // another process holds it
        Failed, // the lock file cannot be made or locked (why says so)
    };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder for this process without waiting. why: the holder's process id for InUse when it can be
    // read ("process 1234"), else empty; the system's reason for Failed.
    Outcome acquire(const std::string& folder, std::string& why);
    // Lets the folder go (the destructor does too).
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace KaNative
