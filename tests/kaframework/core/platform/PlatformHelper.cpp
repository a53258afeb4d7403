// A separate program for the platform tests: it does what a test process cannot do to itself.
//   crash <log file> abort|segv   starts the crash reporter and dies of the signal

#include "kaframework/core/platform/CrashReporter.h"

#include <csignal>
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
    if (argc == 4 && std::strcmp(argv[1], "crash") == 0) {
        Delegate delegate(argv[2]);
        KaNative::CrashReporter::configure("beta-id", "live-id", &delegate);
        if (!KaNative::CrashReporter::start()) {
            return 3;
        }
        if (std::strcmp(argv[3], "abort") == 0) {
            std::abort();
        }
        ::kill(::getpid(), SIGSEGV);
        return 4;
    }
    return 2;
}
