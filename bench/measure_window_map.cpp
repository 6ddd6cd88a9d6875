// Exec to window mapped and to first complete paint, side by side: starts
// each program in turn on the X display in $DISPLAY, notes when the window
// manager maps its first top-level window, watches what the window shows
// until it stops changing, and ends the program. Run by hand (not a test):
//
//   Xvfb :17 & DISPLAY=:17 openbox &
//   DISPLAY=:17 build/bench/novu_window_map_measure 15
//       build/bench/novu_bare_window build/app/novu
//
// "Painted" is the first moment the window shows what it shows once it has
// settled (at least 99 % of the sampled pixels; the rest is left for the
// focus frame and the text cursor that come with activation). A window that
// maps early and fills its contents later is seen as it is: mapped early,
// painted late. The pixels are sampled every few rows, every millisecond or
// two, so that the watching costs the X server little.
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
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RowStep = 8;
constexpr auto PollInterval = std::chrono::microseconds(1500);
constexpr auto SettledAfter = std::chrono::milliseconds(400);
constexpr auto WatchAtMost = std::chrono::seconds(3);
constexpr double CompleteShare = 0.99;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Times {
    double mapped = -1;
    double firstPaint = -1; // the first change of the window's pixels
    double painted = -1;    // the first time they are (nearly) as they settle
};

// Every RowStep-th row of the window, as the X server has it on screen.
std::vector<uint8_t> SampleRows(xcb_connection_t* x, xcb_window_t window, uint16_t width,
                                uint16_t height) {
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y = 0; y < height; y += RowStep) {
        cookies.push_back(xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                        static_cast<int16_t>(y), width, 1, ~0u));
    }
    std::vector<uint8_t> rows;
    for (const xcb_get_image_cookie_t cookie : cookies) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(x, cookie, nullptr);
        if (reply == nullptr) {
            return {};
        }
        const uint8_t* data = xcb_get_image_data(reply);
        rows.insert(rows.end(), data, data + xcb_get_image_data_length(reply));
        std::free(reply);
    }
    return rows;
}

double SameShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    std::size_t same = 0;
    for (std::size_t i = 0; i + 4 <= a.size(); i += 4) {
        same += std::memcmp(&a[i], &b[i], 4) == 0 ? 1 : 0;
    }
    return static_cast<double>(same) / static_cast<double>(a.size() / 4);
}

// Watches the client window from its map until its pixels settle.
void WatchPaint(xcb_connection_t* x, xcb_window_t client, Clock::time_point start, Times& times) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(x, xcb_get_geometry(x, client), nullptr);
    if (geometry == nullptr) {
        return;
    }
    const uint16_t width = geometry->width;
    const uint16_t height = geometry->height;
    std::free(geometry);

    struct Frame {
        double ms;
        std::vector<uint8_t> rows;
    };
    std::vector<Frame> frames;
    Clock::time_point lastChange = Clock::now();
    const Clock::time_point watchStart = lastChange;
    while (Clock::now() - lastChange < SettledAfter && Clock::now() - watchStart < WatchAtMost) {
        const Clock::time_point at = Clock::now();
        std::vector<uint8_t> rows = SampleRows(x, client, width, height);
        if (rows.empty()) {
            return;
        }
        if (frames.empty() || rows != frames.back().rows) {
            frames.push_back({Ms(start, at), std::move(rows)});
            lastChange = at;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    if (frames.size() >= 2) {
        times.firstPaint = frames[1].ms;
    }
    for (const Frame& frame : frames) {
        if (SameShare(frame.rows, frames.back().rows) >= CompleteShare) {
            times.painted = frame.ms;
            break;
        }
    }
}

// From spawning program to the first map of a managed window, and on to its
// first complete paint; negative when none came within ten seconds.
Times RunOnce(xcb_connection_t* x, const std::string& program, const std::string& configHome) {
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

    Times times;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::perror(path.c_str());
        return times;
    }
    // The window manager puts the program's window into a frame of its own
    // and maps the frame: the window inside is the one to watch.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> reparented; // window, frame
    xcb_window_t client = XCB_NONE;
    const int fd = xcb_get_file_descriptor(x);
    while (Clock::now() - start < std::chrono::seconds(10) && times.mapped < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            timeval wait{0, 100000};
            select(fd + 1, &read, nullptr, nullptr, &wait);
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_REPARENT_NOTIFY) {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            reparented.emplace_back(reparent->window, reparent->parent);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                times.mapped = Ms(start, Clock::now());
                client = map->window;
                for (const auto& [window, frame] : reparented) {
                    if (frame == map->window) {
                        client = window;
                    }
                }
            }
        }
        std::free(event);
    }
    if (times.mapped >= 0) {
        WatchPaint(x, client, start, times);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return times;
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
    std::vector<std::vector<double>> mapped(programs.size());
    std::vector<std::vector<double>> painted(programs.size());
    std::vector<std::vector<double>> firstPaint(programs.size());
    for (int r = 0; r < runs; ++r) {
        // Alternating, so that a busy moment of the machine hits both.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::string home = std::string(folder) + "/" + std::to_string(p);
            const Times times = RunOnce(x, programs[p], home);
            if (times.mapped >= 0) {
                mapped[p].push_back(times.mapped);
            }
            if (times.painted >= 0) {
                painted[p].push_back(times.painted);
            }
            if (times.firstPaint >= 0) {
                firstPaint[p].push_back(times.firstPaint);
            }
        }
    }
    const double mapFloor = Median(mapped[0]);
    const double paintFloor = Median(painted[0]);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const double map = Median(mapped[p]);
        const double paint = Median(painted[p]);
        std::printf("%-40s median %7.1f ms over %zu runs  (x %.2f)   painted %7.1f ms  (x %.2f, "
                    "first change %.1f ms)\n",
                    programs[p].c_str(), map, mapped[p].size(), mapFloor > 0 ? map / mapFloor : 0.0,
                    paint, paintFloor > 0 ? paint / paintFloor : 0.0, Median(firstPaint[p]));
    }
    xcb_disconnect(x);
    return 0;
}
