// Starting a program as a child of a test so that it dies with the test.
// The child asks the kernel for SIGKILL when its parent goes, so a test
// process that is killed (a sanitizer's die_after_fork, a time-out) leaves
// no simulator running behind it. Everything between fork and exec is
// async-signal-safe, so this may be called while the test runs threads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace novu::test {

// Descriptors the child gets as its standard input, output and error; -1
// leaves the test's own.
struct ChildStdio {
    int in = -1;
    int out = -1;
    int err = -1;
};

// The child in the parent's hands, or -1 with errno set when it could not be
// started (exec failing included). envp null: the test's environment.
inline pid_t StartTiedChild(const std::vector<std::string>& argv, ChildStdio stdio,
                            const std::vector<std::string>* envp = nullptr) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    if (envp != nullptr) {
        for (const std::string& e : *envp) {
            env.push_back(const_cast<char*>(e.c_str()));
        }
        env.push_back(nullptr);
    }
    char* const* const environment = envp != nullptr ? env.data() : environ;
    // The exec's errno comes back through a pipe that the exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        int error = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            error = errno;
        } else if (getppid() != parent) {
            _exit(127); // the test went before the request took hold
        } else if ((stdio.in >= 0 && dup2(stdio.in, STDIN_FILENO) < 0) ||
                   (stdio.out >= 0 && dup2(stdio.out, STDOUT_FILENO) < 0) ||
                   (stdio.err >= 0 && dup2(stdio.err, STDERR_FILENO) < 0)) {
            error = errno;
        } else {
            execve(args[0], args.data(), environment);
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == ssize_t(sizeof error)) {
        waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

// For a child started by other means (QProcess): the same request, made in
// the child between fork and exec.
inline void TieToParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(127);
    }
}

} // namespace novu::test
