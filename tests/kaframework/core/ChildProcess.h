#pragma once
// Starts a helper program with a pipe on its standard output, so a test can wait for what it says
// instead of sleeping, then kill it and wait for its end.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brixtest {

class ChildProcess {
public:
    // extraEnv entries ("NAME=value") replace inherited ones of the same name. With withStderr the pipe
    // carries the child's standard error too.
    bool start(const std::string& program, std::vector<std::string> args, std::vector<std::string> extraEnv = {},
               bool withStderr = false) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (withStderr) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        }
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envStore = extraEnv;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& x : extraEnv) {
                replaced = replaced || x.compare(0, name.size(), name) == 0;
            }
            if (!replaced) {
                envStore.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : envStore) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            pid_ = -1;
            return false;
        }
        out_ = fds[0];
        return true;
    }

    // Reads the child's output until a line equal to line (true) or the end of its output (false).
    // Every line read is kept in output().
    bool waitForLine(const std::string& line) {
        std::string next;
        while (readLine(next)) {
            if (next == line) {
                return true;
            }
        }
        return false;
    }

    // The next line of the child's output, without its line break; false at the end of its output.
    bool readLine(std::string& line) {
        line.clear();
        char c = 0;
        for (;;) {
            ssize_t n = ::read(out_, &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            output_.push_back(c);
            if (c == '\n') {
                return true;
            }
            line.push_back(c);
        }
    }

    // Stops reading: the child's next write to its output meets a closed pipe.
    void closeOutput() {
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
    }

    pid_t pid() const { return pid_; }

    // The rest of the child's output, up to its end.
    std::string readAll() {
        if (out_ < 0) {
            return output_;
        }
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return output_;
            }
            output_.append(buffer, static_cast<size_t>(n));
        }
    }
    const std::string& output() const { return output_; }

    void kill(int sig) {
        if (pid_ > 0) {
            ::kill(pid_, sig);
        }
    }

    // The wait status.
    int wait() {
        int status = 0;
        if (pid_ > 0) {
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status;
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

} // namespace brixtest
