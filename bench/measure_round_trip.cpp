// How long an answer takes to come back through the protocol core, run by
// hand (not a test). The core is wired to the real links as the console
// wires them, against the wall simulator (a 2 x 2 wall) over loopback TCP
// and over a pseudo-terminal, in real time on a PollLoop. Each round sends
// the INFO frame to unit 1 and waits for AnswerReceived with its answer.
//
//   novu_round_trip_measure [ROUNDS]
//
// ROUNDS per link, default 50. Prints min, median and max for each link.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CoreOnWallSim.h"

using namespace novu;
using namespace novu::test;

namespace {

class RoundTrip : public CoreOnWallSim {
  public:
    // The milliseconds of each round, empty when the wall could not be reached.
    std::vector<double> Measure(Link link, int rounds) {
        m_s.Xnum = 2;
        m_s.Ynum = 2;
        m_s.CurrentPDPID = 1;
        std::vector<double> ms;
        if (!Connect(link, "2x2")) {
            std::fprintf(stderr, "%s: could not start or reach novu-wallsim\n", LinkName(link));
            return ms;
        }
        const uint8_t info[] = {0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            m_engine.SendFrame(info, sizeof info);
            const auto answered = [&] { return m_s.AnswerReceived == 1 && m_s.RxFrame[1] == 0x42; };
            if (!m_loop.RunUntil(answered, 5000)) {
                std::fprintf(stderr, "%s: no answer in round %d\n", LinkName(link), i + 1);
                ms.clear();
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Disconnect();
        return ms;
    }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    int status = 0;
    for (Link link : {Link::Tcp, Link::Pty}) {
        RoundTrip rig;
        std::vector<double> ms = rig.Measure(link, rounds);
        if (ms.empty()) {
            status = 1;
            continue;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("round trip SendFrame -> AnswerReceived over %s: min %.2f ms, median %.2f ms, "
                    "max %.2f ms (%zu runs)\n",
                    link == Link::Tcp ? "tcp" : "pty", ms.front(), ms[ms.size() / 2], ms.back(),
                    ms.size());
    }
    return status;
}
