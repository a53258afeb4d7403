#include "kaframework/visual/render/KeptPictures.h"

#include "kaframework/visual/render/Texture2D.h"

#include <sanitizer/asan_interface.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace KeptPictures {

namespace {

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

// Pixels lent to textures, with how many textures hold them.
struct Loan {
    std::shared_ptr<const Picture> picture;
    int holders = 0;
};

struct Store {
    std::mutex lock;
    std::vector<std::string> folders;
    size_t limit = 0;
    size_t bytes = 0;
    std::map<std::pair<std::string, int>, Entry> entries;
    // Files loaded once: a picture is kept at its second load, so a file read only once costs no copy.
    std::map<std::pair<std::string, int>, FileIdentity> seenOnce;
    // By the lent pixels' address.
    std::map<const void*, Loan> loans;
};

// Checked without the lock first: a process that never lends pays one load per freed texture.
std::atomic<int> lentCount{0};

// A kept picture is read only through a loan: AddressSanitizer poisons it while no texture holds it.
void poison(const Picture& picture, bool poisoned) {
    if (poisoned) {
        ASAN_POISON_MEMORY_REGION(picture.bytes.data(), picture.bytes.size());
    } else {
        ASAN_UNPOISON_MEMORY_REGION(picture.bytes.data(), picture.bytes.size());
    }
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

namespace {

// The kept picture of a resolved and identified file; with `count`, a miss below a kept folder counts a decode and
// tells whether the picture about to be decoded is to be kept.
Lookup lookUp(const std::string& file, Texture2DPixelFormat requested, bool count) {
    Lookup out;
    if (!on.load()) {
        return out;
    }
    out.real = resolved(file);
    if (out.real.empty() || !identify(out.real, out.identity)) {
        return out;
    }
    out.requested = requested;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto key = std::make_pair(out.real, static_cast<int>(requested));
    const auto it = s.entries.find(key);
    if (it != s.entries.end() && it->second.identity == out.identity) {
        out.picture = it->second.picture;
        return out;
    }
    if (!count || !below(s.folders, out.real)) {
        return out;
    }
    const auto seen = s.seenOnce.find(key);
    if (seen == s.seenOnce.end() || !(seen->second == out.identity)) {
        s.seenOnce[key] = out.identity;
    } else {
        out.keepDecoded = true;
    }
    return out;
}

} // namespace

Lookup look(const std::string& file, Texture2DPixelFormat requested) {
    return lookUp(file, requested, true);
}

std::shared_ptr<const Picture> find(const std::string& file, Texture2DPixelFormat requested) {
    return lookUp(file, requested, false).picture;
}

void keep(const Lookup& lookup, Picture picture) {
    if (!lookup.keepDecoded || !on.load() || picture.bytes.empty()) {
        return;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    // Keeping may have been turned elsewhere since the look.
    if (!below(s.folders, lookup.real)) {
        return;
    }
    const auto key = std::make_pair(lookup.real, static_cast<int>(lookup.requested));
    const auto old = s.entries.find(key);
    const size_t replaced = old == s.entries.end() ? 0 : old->second.picture->bytes.size();
    if (s.bytes - replaced + picture.bytes.size() > s.limit) {
        return;
    }
    s.bytes = s.bytes - replaced + picture.bytes.size();
    auto kept = std::make_shared<const Picture>(std::move(picture));
    poison(*kept, true);
    s.entries[key] = Entry{lookup.identity, std::move(kept)};
}

const void* lend(std::shared_ptr<const Picture> picture) {
    if (!picture || picture->bytes.empty()) {
        return nullptr;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    Loan& loan = s.loans[picture->bytes.data()];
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
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.loans.find(pixels);
    if (it == s.loans.end()) {
        return false;
    }
    --lentCount;
    if (--it->second.holders == 0) {
        poison(*it->second.picture, true);
        s.loans.erase(it);
    }
    return true;
}

size_t keptBytes() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bytes;
}

} // namespace KeptPictures
