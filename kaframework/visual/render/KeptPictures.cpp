#include "kaframework/visual/render/KeptPictures.h"

#include "kaframework/visual/render/Texture2D.h"

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace KeptPictures {

namespace {

// The file as it stood when its picture was kept: a file written anew (tests make pictures) is decoded again.
struct FileIdentity {
    long long size = -1;
    long long changedSeconds = 0;
    long long changedNanoseconds = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identify(const std::string& file, FileIdentity& out) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    out.size = static_cast<long long>(st.st_size);
    out.changedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
    out.changedNanoseconds = static_cast<long long>(st.st_mtim.tv_nsec);
    out.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

struct Entry {
    FileIdentity identity;
    std::shared_ptr<const Picture> picture;
};

struct Store {
    std::mutex lock;
    std::vector<std::string> folders;
    size_t limit = 0;
    size_t bytes = 0;
    std::map<std::pair<std::string, int>, Entry> entries;
    // Files loaded once: a picture is kept at its second load, so a file read only once costs no copy.
    std::map<std::pair<std::string, int>, FileIdentity> seenOnce;
};

// Pixels lent to textures, by address, with how many textures hold them.
struct Loan {
    std::shared_ptr<const Picture> picture;
    int holders = 0;
};
struct Loans {
    std::mutex lock;
    std::map<const void*, Loan> lent;
};
Loans& loans() {
    static Loans* l = new Loans;
    return *l;
}
// Checked without the lock first: a process that never lends pays one load per freed texture.
std::atomic<int> lentCount{0};

void poison(const Picture& picture, bool poisoned) {
#if defined(__SANITIZE_ADDRESS__)
    if (poisoned) {
        ASAN_POISON_MEMORY_REGION(picture.bytes.data(), picture.bytes.size());
    } else {
        ASAN_UNPOISON_MEMORY_REGION(picture.bytes.data(), picture.bytes.size());
    }
#else
    (void)picture;
    (void)poisoned;
#endif
}

// Never destroyed: the loading thread may still ask while the process ends.
Store& store() {
    static Store* s = new Store;
    return *s;
}

// Checked without the lock first, so that a process that never turns keeping on pays one load per texture.
std::atomic<bool> on{false};

// The file's real path: the screen tests read the bundle through per-test folders of links to it.
std::string resolved(const std::string& file) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) {
        return std::string();
    }
    std::string out(real);
    std::free(real);
    return out;
}

bool below(const std::vector<std::string>& folders, const std::string& file) {
    for (const std::string& folder : folders) {
        if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace

void keepUnder(const std::vector<std::string>& folders, size_t byteLimit) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::string> trimmed;
    for (const std::string& folder : folders) {
        // A folder that does not exist yet is kept as given.
        std::string real = resolved(folder);
        if (real.empty()) {
            real = folder;
        }
        while (real.size() > 1 && real.back() == '/') {
            real.pop_back();
        }
        if (!real.empty()) {
            trimmed.push_back(std::move(real));
        }
    }
    if (trimmed == s.folders && byteLimit == s.limit) {
        return;
    }
    s.folders = std::move(trimmed);
    s.limit = byteLimit;
    s.entries.clear();
    s.seenOnce.clear();
    s.bytes = 0;
    on.store(!s.folders.empty() && byteLimit > 0);
}

bool keeps(const std::string& file, Texture2DPixelFormat requested) {
    if (!on.load()) {
        return false;
    }
    const std::string real = resolved(file);
    FileIdentity identity;
    if (real.empty() || !identify(real, identity)) {
        return false;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!below(s.folders, real)) {
        return false;
    }
    const auto key = std::make_pair(real, static_cast<int>(requested));
    const auto seen = s.seenOnce.find(key);
    if (seen == s.seenOnce.end() || !(seen->second == identity)) {
        s.seenOnce[key] = identity;
        return false;
    }
    return true;
}

std::shared_ptr<const Picture> find(const std::string& file, Texture2DPixelFormat requested) {
    if (!on.load()) {
        return nullptr;
    }
    const std::string real = resolved(file);
    if (real.empty()) {
        return nullptr;
    }
    Store& s = store();
    std::shared_ptr<const Picture> picture;
    FileIdentity kept;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const auto it = s.entries.find({real, static_cast<int>(requested)});
        if (it == s.entries.end()) {
            return nullptr;
        }
        picture = it->second.picture;
        kept = it->second.identity;
    }
    FileIdentity now;
    if (!identify(real, now) || !(now == kept)) {
        return nullptr;
    }
    return picture;
}

void keep(const std::string& file, Texture2DPixelFormat requested, Picture picture) {
    if (!on.load() || picture.bytes.empty()) {
        return;
    }
    const std::string real = resolved(file);
    FileIdentity identity;
    if (real.empty() || !identify(real, identity)) {
        return;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!below(s.folders, real)) {
        return;
    }
    const auto key = std::make_pair(real, static_cast<int>(requested));
    const auto old = s.entries.find(key);
    const size_t replaced = old == s.entries.end() ? 0 : old->second.picture->bytes.size();
    if (s.bytes - replaced + picture.bytes.size() > s.limit) {
        return;
    }
    s.bytes = s.bytes - replaced + picture.bytes.size();
    auto kept = std::make_shared<const Picture>(std::move(picture));
    // Read only through a loan from now on.
    poison(*kept, true);
    s.entries[key] = Entry{identity, std::move(kept)};
}

const void* lend(std::shared_ptr<const Picture> picture) {
    if (!picture || picture->bytes.empty()) {
        return nullptr;
    }
    Loans& l = loans();
    std::lock_guard<std::mutex> guard(l.lock);
    Loan& loan = l.lent[picture->bytes.data()];
    if (loan.holders++ == 0) {
        poison(*picture, false);
        loan.picture = std::move(picture);
    }
    ++lentCount;
    return loan.picture->bytes.data();
}

bool giveBack(const void* pixels) {
    if (!pixels || lentCount.load() == 0) {
        return false;
    }
    Loans& l = loans();
    std::lock_guard<std::mutex> guard(l.lock);
    const auto it = l.lent.find(pixels);
    if (it == l.lent.end()) {
        return false;
    }
    --lentCount;
    if (--it->second.holders == 0) {
        poison(*it->second.picture, true);
        l.lent.erase(it);
    }
    return true;
}

size_t keptBytes() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bytes;
}

} // namespace KeptPictures
