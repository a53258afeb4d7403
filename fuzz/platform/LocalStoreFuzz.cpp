// Untrusted bytes as the local store's two files: the bundle's products file and the data folder's transactions
// file (the input is cut in two at its first 0 byte). The queue reads both, reports what it kept to an observer,
// and finishes every transaction; a damaged file is moved aside and never crashes it.

#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scratch;

void putFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, out) != size) {
        std::abort();
    }
    std::fclose(out);
}

// The moved-aside copies would pile up over a run.
void clearScratch() {
    DIR* dir = ::opendir(scratch.c_str());
    if (!dir) {
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ::unlink((scratch + "/" + entry->d_name).c_str());
        }
    }
    ::closedir(dir);
}

class Recorder : public KaNative::LocalStoreObserver {
public:
    void updatedTransactions(const std::vector<KaNative::StoreTransaction>& transactions) override {
        for (const auto& t : transactions) {
            finished.push_back(t.transactionId);
        }
    }
    void productsResponse(const std::vector<KaNative::StoreProduct>& products) override {
        for (const auto& p : products) {
            if (p.productId.empty()) {
                std::abort(); // the queue never describes a product without an id
            }
        }
    }
    void productsRequestFailed(const std::string&) override {}
    std::vector<std::string> finished;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    const char* home = std::getenv("BRIX_HOME");
    scratch = std::string(home && *home ? home : "/tmp") + "/fuzz-local-store-" + std::to_string(::getpid());
    ::mkdir(scratch.c_str(), 0700);
    ::setenv("BRIX_HOME", scratch.c_str(), 1);
    ::setenv("BRIX_BUNDLE", scratch.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = cut ? static_cast<size_t>(cut - data) : size;
    putFile(scratch + "/" + KaNative::LocalStore::PRODUCTS_FILE, data, first);
    putFile(scratch + "/" + KaNative::LocalStore::TRANSACTIONS_FILE, cut ? cut + 1 : data + size,
            cut ? size - first - 1 : 0);
    KaNative::LocalStore& queue = KaNative::LocalStore::defaultQueue();
    queue.reset();
    Recorder recorder;
    queue.setObserver(&recorder);
    queue.requestProducts({"a", "b", "org.brixgame.brix.hints3"});
    KaNative::MainThreadQueue::deliver(0);
    if (queue.unfinished().size() > KaNative::LocalStore::MAX_TRANSACTIONS) {
        std::abort();
    }
    for (const std::string& id : recorder.finished) {
        queue.finishTransaction(id);
    }
    queue.setObserver(nullptr);
    KaNative::MainThreadQueue::reset();
    clearScratch();
    return 0;
}
