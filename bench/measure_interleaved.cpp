// Whole-process times of several commands, run in turn round after round
// so that a change in the machine's load falls on all of them alike (run by
// hand, not a test):
//   novu_interleaved_measure ROUNDS "PROGRAM ARG..." "PROGRAM ARG..." ...
// Each command is split at spaces and started with posix_spawn (no shell),
// its output to /dev/null; the time is from the spawn to the reaped exit.
// The order rotates each round. Prints each command's median, its minimum
// and its median's ratio to the first command's, then one line of JSON.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> ms;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run: false when the command could not start or did not exit with 0,
// since a failing command's time says nothing about the one that works.
bool RunOnce(Command& c, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& w : c.words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    c.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: novu_interleaved_measure ROUNDS \"PROGRAM ARG...\" ...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        Command c;
        c.text = argv[i];
        std::istringstream in(c.text);
        for (std::string w; in >> w;) {
            c.words.push_back(w);
        }
        if (c.words.empty()) {
            std::fprintf(stderr, "novu_interleaved_measure: an empty command\n");
            return 2;
        }
        commands.push_back(std::move(c));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Warm the page cache and the simulator's accept path first.
    for (Command& c : commands) {
        for (int i = 0; i < 3; ++i) {
            if (!RunOnce(c, &actions)) {
                std::fprintf(stderr, "novu_interleaved_measure: '%s' failed\n", c.text.c_str());
                return 1;
            }
        }
        c.ms.clear();
    }
    const std::size_t n = commands.size();
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < n; ++k) {
            Command& c = commands[(k + std::size_t(r)) % n];
            if (!RunOnce(c, &actions)) {
                std::fprintf(stderr, "novu_interleaved_measure: '%s' failed\n", c.text.c_str());
                return 1;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    const double first = Median(commands[0].ms);
    std::string json = "{\"rounds\": " + std::to_string(rounds) + ", \"medians_ms\": [";
    for (std::size_t k = 0; k < n; ++k) {
        const Command& c = commands[k];
        const double m = Median(c.ms);
        std::printf("%-70.70s median %8.3f ms  min %8.3f ms  x%.3f\n", c.text.c_str(), m,
                    *std::min_element(c.ms.begin(), c.ms.end()), m / first);
        char num[32];
        std::snprintf(num, sizeof num, "%s%.4f", k == 0 ? "" : ", ", m);
        json += num;
    }
    std::printf("%s]}\n", json.c_str());
    return 0;
}
