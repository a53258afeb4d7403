/*
 * Turns a fatal signal into a text file on disk. start copies the identifiers, the folder and the
 * delegate's answers into fixed buffers, so configure has to come first, and a later configure
 * reaches the reports only after stop and a new start. When a signal arrives, writeReport works
 * from those buffers and leaves a small note beside the report, then restore puts the replaced
 * action back so that the signal takes its earlier course. The next start reads that note, logs it
 * and removes it. This state is shared by the whole process and only the handling flag is atomic,
 * so configure, start and stop need one caller at a time.
 */
#include "kaframework/core/platform/CrashReporter.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"

#include "BrixVersion.h"
#include "kaframework/ios/ProcessHooks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace KaNative {
namespace {

// previous[i] holds the action replaced for SIGNALS[i]; start, stop and restore all pair the two
// arrays by index.
constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
constexpr size_t TEXT_SIZE = 512;
constexpr size_t ALT_STACK_SIZE = 64 * 1024;
// Beside the reports: the name and signal of the last one, until a start has said so in the log.
constexpr char LAST_CRASH_NOTE[] = "/last-crash";

// Filled by start(), read by the handler: fixed buffers, no allocation at crash time.
struct Prepared {
    char folder[4096];
    char logFile[4096];
    char user[TEXT_SIZE];
    char app[TEXT_SIZE];
    char betaApp[TEXT_SIZE];
} prepared;

std::string betaIdentifier;
std::string liveIdentifier;
CrashReporterDelegate* reporterDelegate = nullptr;
struct sigaction previous[SIGNAL_COUNT];
bool running = false;
// The first handler to run sets this, so a second fatal signal that arrives meanwhile skips the
// report and goes straight to restore.
std::atomic<bool> handling{false};
std::unique_ptr<char[]> altStack;
stack_t previousAltStack;
// Static, so that the log's tail takes no room on the alternate stack.
char logExcerpt[CrashReporter::LOG_EXCERPT_BYTES];

// Cuts what does not fit and still terminates it: a text of 600 bytes keeps its first 511 in a
// 512-byte buffer. size must be at least 1, since size - 1 would wrap at 0.
void copyText(char* to, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// The handler's writers: write(2) only.
void put(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        // A short write goes on from where it ended; an error gives up on this text without a
        // word, as a handler has nowhere to report it.
        ssize_t n = ::write(fd, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// The value's digits, written from the end of the buffer; no formatting functions in a handler.
const char* formatNumber(char (&digits)[32], unsigned long long value, unsigned base = 10) {
    // The result points into digits and lasts only until that buffer is used again. The 31 places
    // are enough for 64 bits in base 10 (20 digits) or 16 (16 digits). 255 in base 16 gives "ff",
    // and 0 gives "0" because the loop runs once before it tests.
    size_t i = sizeof digits;
    digits[--i] = '\0';
    do {
        digits[--i] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && i > 0);
    return digits + i;
}

void putNumber(int fd, unsigned long long value, unsigned base = 10) {
    char digits[32];
    put(fd, formatNumber(digits, value, base));
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void copyLogTail(int out) {
    if (prepared.logFile[0] == '\0') {
        return;
    }
    int fd = ::open(prepared.logFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    // A log of 12000 bytes is read from 7000 on; one of 3000 is taken whole from 0.
    off_t from = size > CrashReporter::LOG_EXCERPT_BYTES ? size - CrashReporter::LOG_EXCERPT_BYTES : 0;
    if (size > 0 && ::lseek(fd, from, SEEK_SET) == from) {
        ssize_t n = ::read(fd, logExcerpt, sizeof logExcerpt);
        ssize_t start = 0;
        // Begin on a whole UTF-8 character.
        while (from > 0 && start < n && (static_cast<unsigned char>(logExcerpt[start]) & 0xC0) == 0x80) {
            // A byte of the form 10xxxxxx continues a character whose first byte lies before the
            // cut. A log read from its beginning has no cut, hence the test of from.
            ++start;
        }
        if (n > start) {
            ssize_t ignored = ::write(out, logExcerpt + start, static_cast<size_t>(n - start));
            (void)ignored;
        }
    }
    ::close(fd);
}

void writeReport(int sig, const siginfo_t* info) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The longest ending is 53 bytes: "/crash-" (7), two numbers of up to 20 digits, "-" (1),
    // ".txt" (4) and the terminator.
    char path[sizeof prepared.folder + 64];
    size_t len = std::strlen(prepared.folder);
    std::memcpy(path, prepared.folder, len);
    // crash-<seconds>-<pid>.txt
    auto append = [&](const char* text) {
        size_t n = std::strlen(text);
        std::memcpy(path + len, text, n);
        len += n;
    };
    // One buffer serves both numbers, because append copies the first into path before the second
    // is formatted.
    char digits[32];
    append("/crash-");
    append(formatNumber(digits, static_cast<unsigned long long>(now.tv_sec)));
    append("-");
    append(formatNumber(digits, static_cast<unsigned long long>(::getpid())));
    append(".txt");
    path[len] = '\0';
    char reportName[64];
    // Counts the slash too, so reportName starts at "crash-"; the + 1 in the copy below brings the
    // terminator along.
    const size_t folderLength = std::strlen(prepared.folder) + 1;
    std::memcpy(reportName, path + folderLength, len - folderLength + 1);

    // O_EXCL never writes over a report of the same name: the function then returns, and no note
    // is written either.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    put(fd, "crash report\nproduct: " BRIX_NAME " " BRIX_VERSION "\napp: ");
    put(fd, prepared.app);
    put(fd, "\nbeta app: ");
    put(fd, prepared.betaApp);
    put(fd, "\ntime: ");
    putNumber(fd, static_cast<unsigned long long>(now.tv_sec));
    put(fd, "\npid: ");
    putNumber(fd, static_cast<unsigned long long>(::getpid()));
    put(fd, "\nsignal: ");
    putNumber(fd, static_cast<unsigned long long>(sig));
    put(fd, " (");
    put(fd, signalName(sig));
    // abort() comes this way too, with this process's own id as the sender.
    if (info && info->si_code <= 0) {
        // Sent by a process (kill, raise, sigqueue): si_addr would read the sender's id as an address.
        put(fd, ")\nsent by: process ");
        putNumber(fd, static_cast<unsigned long long>(info->si_pid));
        put(fd, " (user ");
        putNumber(fd, static_cast<unsigned long long>(info->si_uid));
        put(fd, ")");
    } else {
        put(fd, ")\naddress: 0x");
        putNumber(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0, 16);
    }
    put(fd, "\nuser: ");
    put(fd, prepared.user);
    put(fd, "\nbacktrace:\n");
    void* frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    put(fd, "application log:\n");
    copyLogTail(fd);
    ::fsync(fd);
    ::close(fd);

    // The note the next start reads, so that its log says this run crashed.
    std::memcpy(path + std::strlen(prepared.folder), LAST_CRASH_NOTE, sizeof LAST_CRASH_NOTE);
    // Opened only after the report is synced and closed, so the note names a report that exists.
    // O_TRUNC replaces a note that no start has read yet.
    int note = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (note >= 0) {
        put(note, reportName);
        put(note, "\n");
        put(note, signalName(sig));
        put(note, "\n");
        ::close(note);
    }
}

// Puts back only the signal that arrived; the other signals keep this handler.
void restore(int sig) {
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (SIGNALS[i] == sig) {
            struct sigaction action = previous[i];
            // An ignored fatal signal would fault again for ever.
            if (action.sa_handler == SIG_IGN) {
                action.sa_handler = SIG_DFL;
            }
            ::sigaction(sig, &action, nullptr);
        }
    }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (!handling.exchange(true)) {
        writeReport(sig, info);
    }
    // Must come before the return and the raise. The signal stays blocked while its handler runs,
    // so a raised one waits and meets the restored action once the handler returns.
    restore(sig);
    errno = savedErrno;
    // A fault repeats when the handler returns and meets the restored handler; a sent signal is sent again.
    if (!info || info->si_code <= 0) {
        ::raise(sig);
    }
}

// A crash of the last run, told once: the report it left and its signal.
void announceLastCrash(const std::string& folder) {
    const std::string note = folder + LAST_CRASH_NOTE;
    std::string text;
    if (!FileManager::readFile(note, text, 4096)) {
        return;
    }
    ::unlink(note.c_str());
    // The note has two lines: "crash-1700000000-42.txt" and "SIGSEGV" give the report and the
    // signal. If the last newline is missing, the length passed to substr is huge and it takes the
    // rest of the text.
    const size_t end = text.find('\n');
    const std::string report = text.substr(0, end);
    const std::string signal =
        end == std::string::npos ? std::string() : text.substr(end + 1, text.find('\n', end + 1) - end - 1);
    KaLog::error("The last run crashed (%s): its report is %s/%s", signal.empty() ? "a fatal signal" : signal.c_str(),
                 folder.c_str(), report.c_str());
}

} // namespace

// Only stores its arguments. The delegate is not owned and must still be alive when start calls
// it.
void CrashReporter::configure(const std::string& beta, const std::string& live, CrashReporterDelegate* delegate) {
    betaIdentifier = beta;
    liveIdentifier = live;
    reporterDelegate = delegate;
}

bool CrashReporter::start() {
    if (running) {
        return true;
    }
    std::string folder = Paths::dataSubfolder("crashes");
    if (folder.empty()) {
        // Without a data folder at all, the paths have said so once already.
        if (!Paths::dataFolder().empty()) {
            KaLog::error("Crash reporter not started: no crashes folder");
        }
        return false;
    }
    announceLastCrash(folder);
    // Every buffer is filled before the first sigaction call, since a signal can arrive right
    // after it.
    copyText(prepared.folder, sizeof prepared.folder, folder);
    copyText(prepared.app, sizeof prepared.app, liveIdentifier);
    copyText(prepared.betaApp, sizeof prepared.betaApp, betaIdentifier);
    copyText(prepared.user, sizeof prepared.user,
             reporterDelegate ? reporterDelegate->userIdentifierForCrashReport() : std::string());
    copyText(prepared.logFile, sizeof prepared.logFile,
             reporterDelegate ? reporterDelegate->applicationLogFileForCrashReport() : std::string());
    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // Its own stack, so a stack overflow can still be reported.
    altStack = std::make_unique<char[]>(ALT_STACK_SIZE);
    // sigaltstack applies to the calling thread alone, so stop belongs on the thread that called
    // start: it puts back that thread's earlier stack.
    stack_t stack{};
    stack.ss_sp = altStack.get();
    stack.ss_size = ALT_STACK_SIZE;
    ::sigaltstack(&stack, &previousAltStack);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        ::sigaction(SIGNALS[i], &action, &previous[i]);
    }
    handling = false;
    running = true;
    return true;
}

void CrashReporter::stop() {
    if (!running) {
        return;
    }
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        ::sigaction(SIGNALS[i], &previous[i], nullptr);
    }
    ::sigaltstack(&previousAltStack, nullptr);
    // Freed last: until the handlers and the earlier stack are back, a signal could still run on
    // this memory.
    altStack.reset();
    running = false;
}

bool CrashReporter::isRunning() {
    return running;
}

std::string CrashReporter::reportFolder() {
    return running ? std::string(prepared.folder) : std::string();
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::CrashReporter, [] {
    KaNative::CrashReporter::stop();
    // With no delegate, the next start leaves the user and the log path empty unless configure is
    // called again.
    KaNative::CrashReporter::configure("", "", nullptr);
})
