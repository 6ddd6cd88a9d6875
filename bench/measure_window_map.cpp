// Exec to window mapped, side by side: starts each program in turn on the
// X display in $DISPLAY, notes when the window manager maps its first
// top-level window, and ends the program. Run by hand (not a test):
//
//   Xvfb :17 & DISPLAY=:17 openbox &
//   DISPLAY=:17 build/bench/novu_window_map_measure 15
//       build/bench/novu_bare_window build/app/novu
//
// Each program gets an empty configuration folder of its own, so the
// console starts as on a new machine. Prints the median of each program and
// the ratio of each to the first.
#include <xcb/xcb.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from spawning program to the first map of a managed window;
// negative when none came within ten seconds.
double TimeToMap(xcb_connection_t* x, const std::string& program, const std::string& configHome) {
    // Old events of the previous program must not count.
    while (xcb_generic_event_t* old = xcb_poll_for_event(x)) {
        std::free(old);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::perror(path.c_str());
        return -1;
    }
    double ms = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (Clock::now() - start < std::chrono::seconds(10) && ms < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            timeval wait{0, 100000};
            select(fd + 1, &read, nullptr, nullptr, &wait);
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        std::free(event);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<std::string> programs(argv + 2, argv + argc);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    char folder[] = "/tmp/novu-map-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    std::vector<std::vector<double>> times(programs.size());
    for (int r = 0; r < runs; ++r) {
        // Alternating, so that a busy moment of the machine hits both.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::string home = std::string(folder) + "/" + std::to_string(p);
            const double ms = TimeToMap(x, programs[p], home);
            if (ms >= 0) {
                times[p].push_back(ms);
            }
        }
    }
    const double floor = Median(times[0]);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const double median = Median(times[p]);
        std::printf("%-40s median %7.1f ms over %zu runs  (x %.2f)\n", programs[p].c_str(), median,
                    times[p].size(), floor > 0 ? median / floor : 0.0);
    }
    xcb_disconnect(x);
    return 0;
}
