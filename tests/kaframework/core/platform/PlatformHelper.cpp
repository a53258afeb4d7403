// A separate program for the platform tests: it does what a test process cannot do to itself.
//   crash <log file> abort|segv|fault   starts the crash reporter and dies: abort(), SIGSEGV sent to itself, or a
//                                       write to the address 0x10
//   lock <folder>                       takes the data folder's lock, says "held" (or "refused") and holds it until
//                                       it is killed

#include "kaframework/core/platform/CrashReporter.h"
#include "kaframework/core/platform/DataFolderLock.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class Delegate : public KaNative::CrashReporterDelegate {
public:
    explicit Delegate(std::string log) : log_(std::move(log)) {}
    std::string userIdentifierForCrashReport() override { return "user-42"; }
    std::string applicationLogFileForCrashReport() override { return log_; }

private:
    std::string log_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        KaNative::DataFolderLock lock;
        std::string why;
        const bool held = lock.acquire(argv[2], why) == KaNative::DataFolderLock::Outcome::Held;
        std::printf("%s\n", held ? "held" : "refused");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    if (argc == 4 && std::strcmp(argv[1], "crash") == 0) {
        Delegate delegate(argv[2]);
        KaNative::CrashReporter::configure("beta-id", "live-id", &delegate);
        if (!KaNative::CrashReporter::start()) {
            return 3;
        }
        if (std::strcmp(argv[3], "abort") == 0) {
            std::abort();
        }
        if (std::strcmp(argv[3], "fault") == 0) {
            // Not null: the undefined-behaviour checker would stop at a null pointer first. Read from a volatile,
            // so that the compiler cannot see (and warn about) the address.
            volatile uintptr_t address = 0x10;
            *reinterpret_cast<volatile int*>(address) = 1;
        }
        ::kill(::getpid(), SIGSEGV);
        return 4;
    }
    return 2;
}
