// novu-cli as a user runs it, against novu-wallsim over loopback TCP and
// over a pseudo-terminal: what reaches the simulated wall, what is printed,
// and the exit status a script sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ChildProcess.h"
#include "JsonSchemaCheck.h"

namespace novu::test {
namespace {

namespace fs = std::filesystem;
using Clock = ChildProcess::Clock;

// Runs novu-cli as a child process against a simulated wall and checks what a script or a user
// would see. A test starts the simulator with StartSim, which keeps the arguments for reaching it;
// Cli then puts them before a command, waits for its end and returns status and output. The
// simulator's log, read through UnitLines and SimSaw, shows what arrived at the wall. Both read
// m_sim, so they need a StartSim before them. Tests that type, send a signal or close the input
// during a run hold a ChildProcess of their own.
enum class Link { Tcp, Pty };

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in its
// messages, so it must stay in the namespace of Link.
void PrintTo(Link link, std::ostream* os) {
    *os << (link == Link::Tcp ? "Tcp" : "Pty");
}

// An rc of -1 means that no status came within the wait. A real exit status lies in 0..255, so the
// two cannot be confused.
struct CliRun {
    int rc = -1;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// GoogleTest builds a new object for each test, so no simulator, link or folder carries over from
// one test to the next.
class CliE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // A configuration folder of our own: no user's settings are read.
        char pattern[] = "/tmp/novu-cli-e2e.XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable array and is copied to m_config afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_config = pattern;
    }
    void TearDown() override {
        // Destroying the ChildProcess kills the simulator and joins its reader threads, so it has
        // ended before the folder is removed.
        m_sim.reset();
        fs::remove_all(m_config);
    }

    // Starts the simulator; true once it said where it listens.
    bool StartSim(Link link, std::vector<std::string> extra) {
        std::vector<std::string> argv{NOVU_WALLSIM_PATH};
        if (link == Link::Tcp) {
            // The port is not fixed here, so that runs side by side do not collide; the test
            // learns it from the simulator's first line.
            argv.insert(argv.end(), {"--tcp", "0"});
        } else {
            argv.push_back("--pty");
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        // The assignment destroys a simulator already held in m_sim. A test that needs two must
        // move the first one out before it calls StartSim again.
        m_sim = std::make_unique<ChildProcess>(argv);
        // The match accepts any text, so this waits just for the first line. Lines are appended
        // and not removed, so front() below is then valid.
        if (!m_sim->Started() ||
            !m_sim->WaitForLine([](const std::string&) { return true; }, 5000)) {
            return false;
        }
        const std::string first = m_sim->OutLines().front().text;
        if (link == Link::Tcp && first.rfind("tcp 127.0.0.1:", 0) == 0) {
            m_linkArgs = {"--lan", first.substr(4)};
            return true;
        }
        // Cut in the same way: "pty /dev/pts/3" leaves "/dev/pts/3". The path is also kept by
        // itself, for tests that write it to a file or build their own command line.
        if (link == Link::Pty && first.rfind("pty ", 0) == 0) {
            m_pty = first.substr(4);
            m_linkArgs = {"--serial", m_pty};
            return true;
        }
        // A first line of another form, or of the other link's form, counts as a failed start and
        // leaves m_linkArgs as they were.
        return false;
    }

    // Runs one command to its end. The link options go before the test's own arguments; withLink
    // is false where the test names the link itself or expects it to come from a file.
    CliRun Cli(std::vector<std::string> args, bool withLink = true) {
        std::vector<std::string> argv{NOVU_CLI_PATH};
        if (withLink) {
            argv.insert(argv.end(), m_linkArgs.begin(), m_linkArgs.end());
        }
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess cli(argv, {"XDG_CONFIG_HOME=" + m_config});
        CliRun run;
        // A status is returned after the reader threads were joined, so Out and Err below are
        // complete. After 30 s without one, they hold what came so far, and the destructor kills
        // the child on return.
        const auto rc = cli.Wait(30000);
        run.rc = rc.value_or(-1);
        run.out = cli.Out();
        run.err = cli.Err();
        return run;
    }

    // The simulator's lines "unit N: what", as they came.
    std::vector<std::pair<int, ChildProcess::Line>> UnitLines(const std::string& what) {
        // Static, so the pattern is compiled once although SimSaw calls this every 10 ms. Group 1
        // is the unit number and group 2 the text after the colon.
        static const std::regex unit("^unit (\\d+): (.*)$");
        std::vector<std::pair<int, ChildProcess::Line>> found;
        for (const auto& line : m_sim->OutLines()) {
            std::smatch m;
            // The piece is looked for in the text after the colon alone: "unit 3: power on" gives
            // 3 and the whole line for "power on". An empty piece is found in every text, so it
            // selects all unit lines.
            if (std::regex_match(line.text, m, unit) && Has(m[2].str(), what)) {
                found.emplace_back(std::stoi(m[1].str()), line);
            }
        }
        return found;
    }

    // Waits until the simulator printed count lines about what.
    bool SimSaw(const std::string& what, std::size_t count, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (UnitLines(what).size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string m_config;
    std::unique_ptr<ChildProcess> m_sim;
    // The option's name at index 0 and its value at index 1; tests take the address or port from
    // the second.
    std::vector<std::string> m_linkArgs;
    // Set by a start over a pseudo-terminal; empty in tests that use TCP alone.
    std::string m_pty;
};

// Each TEST_P of this suite runs once for every link listed in the instantiation below.
class CliE2eLinks : public CliE2e, public ::testing::WithParamInterface<Link> {};

TEST_P(CliE2eLinks, PowerOnAllReachesEveryUnitInTurn) {
    ASSERT_TRUE(StartSim(GetParam(), {"--size", "2x2"}));
    const CliRun run = Cli({"--size", "2x2", "power", "on", "--all"});
    EXPECT_EQ(run.rc, 0) << run.out << run.err;
    ASSERT_TRUE(SimSaw("power on", 4));
    const auto lines = UnitLines("power on");
    // An exact count, and fatal, because the loop indexes four entries and SimSaw would also
    // accept more.
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[k].first, int(k) + 1);
        // The first unit has no predecessor to measure from. The times are those at which the test
        // read the lines, not those of the simulator, so the bound is 300 ms and leaves 50 ms for
        // delays.
        if (k > 0) {
            // The power sequence moves on 350 ms after a unit's answered frame.
            EXPECT_GE(lines[k].second.at - lines[k - 1].second.at, std::chrono::milliseconds(300));
        }
    }
    // Progress is on standard error, the result on standard output.
    EXPECT_TRUE(Has(run.err, "unit 4 of 4: answered")) << run.err;
    // The colon tells the two apart: progress reads "unit 4 of 4: answered", while the summary
    // reads "4 of 4 answered" and does not match.
    EXPECT_FALSE(Has(run.out, "of 4:")) << run.out;
    EXPECT_TRUE(Has(run.out, "4 of 4 answered")) << run.out;
}

TEST_P(CliE2eLinks, StatusJsonReportsTheSimulatorsState) {
    ASSERT_TRUE(StartSim(GetParam(), {"--size", "2x2"}));
    // Each call is a process with a link of its own, so what the status below reports of power and
    // input was kept by the simulator between runs.
    ASSERT_EQ(Cli({"--size", "2x2", "--unit", "2", "power", "off"}).rc, 0);
    ASSERT_EQ(Cli({"--size", "2x2", "--unit", "2", "input", "pc"}).rc, 0);
    const CliRun run = Cli({"--size", "2x2", "--unit", "2", "--json", "status"});
    EXPECT_EQ(run.rc, 0) << run.err;
    // The unit's result, then the summary: one document per line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_EQ(SchemaProblems(run.out), "");
    for (const char* piece :
         {"\"command\":\"status\"", "\"unit\":2", "\"answered\":true", "\"complete\":true",
          "\"quvaId\":2", "\"power\":\"OFF\"", "\"input\":\"PC\"", "\"temperature1Celsius\":38",
          "\"firmware\":\"100703.2\"", "\"ipSerial\":\"23456789\"", "\"elapsedHours\":1274",
          "\"silent\":[]", "\"exitCode\":0"}) {
        // Each piece may stand anywhere in the two documents; neither their order nor which
        // document holds them is checked here.
        EXPECT_TRUE(Has(run.out, piece)) << piece << " in " << run.out;
    }
}

TEST_P(CliE2eLinks, PictureSetThenReadBack) {
    ASSERT_TRUE(StartSim(GetParam(), {"--size", "2x2"}));
    const CliRun set = Cli({"--size", "2x2", "picture", "set", "brightness", "42"});
    EXPECT_EQ(set.rc, 0) << set.out << set.err;
    // First the log shows that the value arrived; then a second process, which knows nothing of
    // the first, reads it back.
    ASSERT_TRUE(SimSaw("brightness 42", 1));
    const CliRun read = Cli({"--size", "2x2", "--json", "picture"});
    EXPECT_EQ(read.rc, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"brightness\":42")) << read.out;
    // This test does not set the contrast, so 50 is the simulator's own value and shows that the
    // brightness went to its own setting.
    EXPECT_TRUE(Has(read.out, "\"contrast\":50")) << read.out;
}

// The last argument names the cases by link, so a failure is listed under /Tcp or /Pty instead of
// /0 or /1. GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cli, CliE2eLinks, ::testing::Values(Link::Tcp, Link::Pty),
                         [](const auto& info) {
                             return std::string(info.param == Link::Tcp ? "Tcp" : "Pty");
                         });

TEST_F(CliE2e, ASilentUnitGivesTheSilentExitAndIsNamed) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2", "--silent", "3"}));
    const CliRun run = Cli({"--size", "2x2", "--retries", "3", "--json", "power", "on", "--all"});
    EXPECT_EQ(run.rc, 4) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "\"silent\":[{\"unit\":3}]")) << run.out;
    // The closing brace belongs to the check: the entry of a unit that did not answer ends there,
    // with no further fields.
    EXPECT_TRUE(Has(run.out, "\"unit\":3,\"answered\":false}")) << run.out;
    EXPECT_EQ(SchemaProblems(run.out), "");
    EXPECT_TRUE(Has(run.err, "unit 3 of 4: did not answer")) << run.err;
    // Units 1, 2 and 4 make up the three. Unit 4 comes after unit 3 in the sequence, so once its
    // line is here, those of unit 3's retries are too and the count below is final.
    EXPECT_TRUE(SimSaw("power on", 3));
    EXPECT_EQ(UnitLines("silent, command 0x40 ignored").size(), 3u); // every retry, no more
}

TEST_F(CliE2e, NothingListeningGivesTheLinkExit) {
    // A port we hold without listening: a connect there is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is 0, so bind picks a free one, and getsockname reads back which.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    const CliRun run = Cli({"--lan", where, "status"}, false);
    EXPECT_EQ(run.rc, 3) << run.out << run.err;
    EXPECT_TRUE(Has(run.err, "cannot connect to " + where)) << run.err;
    const CliRun json = Cli({"--lan", where, "--json", "status"}, false);
    EXPECT_EQ(json.rc, 3);
    EXPECT_TRUE(Has(json.out, "\"exitCode\":3")) << json.out;
    EXPECT_EQ(SchemaProblems(json.out), "");
    // The socket stays bound through both runs; closed earlier, its port could go to another
    // program that does listen.
    close(fd);

    // The path lies in this test's own new folder, so no such device can exist.
    const CliRun serial = Cli({"--serial", m_config + "/no-such-tty", "status"}, false);
    EXPECT_EQ(serial.rc, 3) << serial.err;
    EXPECT_TRUE(Has(serial.err, "cannot open the serial port")) << serial.err;
}

TEST_F(CliE2e, RefusedArgumentsSendNothing) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    // Each entry is one command line with one fault, such as a brightness of 101 where 100 is the
    // highest, or 4G, which is not a hexadecimal byte.
    const std::vector<std::vector<std::string>> refused = {
        {"picture", "set", "brightness", "101"},
        {"picture", "set", "glow", "5"},
        {"tracking", "set", "phase", "64"},
        {"converter", "picture", "set", "tint", "91"},
        {"dance"},
        {"power", "sideways"},
        {"--unit", "5", "power", "on"}, // not on a 2x2 wall
        {"--broadcast", "status"},
        {"raw", "02", "4G"},
    };
    // A copy, since the wall's size is put in front of each command line.
    for (auto args : refused) {
        args.insert(args.begin(), {"--size", "2x2"});
        const CliRun run = Cli(args);
        EXPECT_EQ(run.rc, 2) << args.back() << ": " << run.out << run.err;
        EXPECT_TRUE(Has(run.err, "novu-cli: ")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The first thing the simulator hears of is the command after them all.
    ASSERT_EQ(Cli({"--size", "2x2", "info"}).rc, 0);
    // The log keeps its order, so traffic from a refused run would stand before this line. Once
    // the line is here, the counts below cover all the runs.
    ASSERT_TRUE(SimSaw("information", 1));
    std::size_t connections = 0;
    std::vector<std::string> unitLines;
    for (const auto& line : m_sim->OutLines()) {
        // The comparison adds 1 or 0. Nine refused runs and one good one must leave a single
        // connection.
        connections += line.text == "tcp client connected";
        if (line.text.rfind("unit ", 0) == 0) {
            unitLines.push_back(line.text);
        }
    }
    EXPECT_EQ(connections, 1u);
    EXPECT_EQ(unitLines, std::vector<std::string>{"unit 1: information"});
}

TEST_F(CliE2e, TheConsolesConfigurationNamesTheLinkAndTheWall) {
    ASSERT_TRUE(StartSim(Link::Pty, {"--size", "2x2"}));
    const fs::path dir = fs::path(m_config) / "Local AppWizard-Generated Applications";
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before novu-cli reads it.
    std::ofstream(dir / "NOVU.ini") << "[Config]\nRegLoadExist=1\nComPort=3\nXnum=2\nYnum=1\n"
                                       "RtyNum=5\nDelayTime=60\n[Ports]\nCOM3="
                                    << m_pty << "\n";
    // Neither link nor size is given, so both come from the file: ComPort=3 leads to the COM3
    // entry under [Ports], which holds the pseudo-terminal, and Xnum=2 with Ynum=1 gives the wall
    // 2x1.
    const CliRun run = Cli({"--json", "--all", "power", "on"}, false);
    EXPECT_EQ(run.rc, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "\"link\":\"serial COM3 (" + m_pty + ")\"")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"wall\":\"2x1\",\"retries\":5,\"delay\":60")) << run.out;
    ASSERT_TRUE(SimSaw("power on", 2));
    // SimSaw returns at the second line, so this leaves time for an unwanted third. The simulator
    // has four units, and units 3 and 4 would log a command sent to them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(UnitLines("power on").size(), 2u); // a 2 x 1 wall: units 1 and 2 only

    // An option still wins over the stored value.
    const CliRun sized = Cli({"--json", "--size", "2x2", "--unit", "4", "info"}, false);
    // Unit 4 exists on a 2x2 wall but not on the stored 2x1, so success shows that --size was
    // used.
    EXPECT_EQ(sized.rc, 0) << sized.err;
    EXPECT_TRUE(SimSaw("information", 1));
}

TEST_F(CliE2e, MonitorShowsBothDirectionsAndRunsTypedCommands) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    std::vector<std::string> argv{NOVU_CLI_PATH};
    argv.insert(argv.end(), m_linkArgs.begin(), m_linkArgs.end());
    argv.insert(argv.end(), {"--size", "2x2", "monitor"});
    // The last argument gives the child a pipe as standard input, so that commands can be typed
    // while it runs.
    ChildProcess monitor(argv, {"XDG_CONFIG_HOME=" + m_config}, true);
    monitor.Write("power on --unit 2\n");
    // WaitForLine looks through all lines from the first, so a line that came before the call
    // counts too, and the order of sent and received lines is not checked.
    EXPECT_TRUE(monitor.WaitForLine(
        [](const std::string& l) {
            return Has(l, "sent  02 40 02 02 01 03  power on (0x40) to unit 2");
        },
        5000))
        << monitor.Out();
    EXPECT_TRUE(monitor.WaitForLine(
        [](const std::string& l) {
            return Has(l, "recv  ") && Has(l, "answer to power on (0x40) from unit 2");
        },
        5000))
        << monitor.Out();
    monitor.Write("status --unit 3\n");
    EXPECT_TRUE(monitor.WaitForLine(
        [](const std::string& l) { return Has(l, "status of unit 3: QUVA ID 3, Power Status ON"); },
        5000))
        << monitor.Out();
    monitor.Signal(SIGINT);
    // For monitor, SIGINT is the normal way to end, hence 0 and not the 130 of an interrupted
    // power run. An empty result does not equal 0, so a monitor still running after 5 s fails as
    // well.
    EXPECT_EQ(monitor.Wait(5000), 0) << monitor.Err();
}

TEST_F(CliE2e, ALinkLostUnderTheCommandGivesTheLinkExit) {
    // The simulator resets the connection once it answered two frames.
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2", "--abort-after", "2"}));
    const auto start = Clock::now();
    const CliRun run = Cli({"--size", "2x2", "--json", "--quiet", "power", "on", "--all"});
    EXPECT_EQ(run.rc, 3) << run.out << run.err;
    // The reset may take the second answer with it; units 3 and 4 are never reached.
    EXPECT_TRUE(Has(run.out, "\"unit\":1,\"answered\":true}")) << run.out;
    // The piece starts at unit 3, so it matches whether or not unit 2 stands before it in the
    // list; which of the two happens depends on the reset.
    EXPECT_TRUE(Has(run.out, "{\"unit\":3},{\"unit\":4}],\"linkProblem\"")) << run.out;
    EXPECT_EQ(SchemaProblems(run.out), "");
    EXPECT_TRUE(Has(run.out, "\"linkProblem\"")) << run.out;
    // It ends then, not after every retry of the units left.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// Shell redirections: standard output on a device that refuses every write.
CliRun CliToFull(const std::vector<std::string>& args) {
    // The shell takes the program path as $0 and the rest as "$@", where the quotes keep an
    // argument with spaces whole. exec replaces the shell, so the status is that of novu-cli
    // itself. Standard output goes to the device, so out stays empty.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", NOVU_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess cli(argv);
    CliRun run;
    run.rc = cli.Wait(30000).value_or(-1);
    run.err = cli.Err();
    return run;
}

TEST_F(CliE2e, AnOutputThatCannotBeWrittenIsAFailure) {
    ASSERT_TRUE(StartSim(Link::Tcp, {}));
    // One case prints a result from the wall, the other a text that needs no wall, so both ways of
    // printing are checked.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {m_linkArgs[0], m_linkArgs[1], "--json", "status"}, {"--help"}}) {
        const CliRun run = CliToFull(args);
        EXPECT_EQ(run.rc, 1) << args.back() << ": " << run.err;
        // The text after the colon is the system's message for ENOSPC, the error /dev/full gives
        // for every write.
        EXPECT_TRUE(Has(run.err, "novu-cli: write error: No space left on device")) << run.err;
    }
}

TEST_F(CliE2e, ASignalStopsTheRunWithAPartialSummary) {
    // At some 350 ms a unit, 100 units take about 35 s, so a signal after the third answer lands
    // well inside the run.
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "10x10"}));
    struct Case {
        int signal;
        bool json;
        int exit;
    };
    // The expected status is 128 plus the signal: 128 + 2 = 130 and 128 + 15 = 143.
    // ChildProcess::Wait gives the same number for a child killed by the signal, so it is the
    // summary checks below that show an orderly stop.
    for (const Case c : {Case{SIGINT, true, 130}, Case{SIGTERM, false, 143}}) {
        std::vector<std::string> argv{NOVU_CLI_PATH, m_linkArgs[0], m_linkArgs[1],
                                      "--size",      "10x10",       "--all"};
        if (c.json) {
            argv.insert(argv.end(), {"--json", "--quiet"});
        }
        argv.insert(argv.end(), {"power", "on"});
        ChildProcess cli(argv, {"XDG_CONFIG_HOME=" + m_config});
        // Results stream as the units answer: three are out long before the end.
        const auto answered = [&](const std::string& l) {
            return Has(l, c.json ? "\"unit\":3,\"answered\":true" : "power on: unit 3 answered");
        };
        // Fatal, because a signal sent before any result would leave the partial summary untested.
        ASSERT_TRUE(cli.WaitForLine(answered, 10000)) << cli.Out() << cli.Err();
        cli.Signal(c.signal);
        ASSERT_EQ(cli.Wait(10000), c.exit) << cli.Out() << cli.Err();
        const std::string out = cli.Out();
        if (c.json) {
            EXPECT_EQ(SchemaProblems(out), "");
            EXPECT_TRUE(Has(out, "\"signal\":2")) << out;
            EXPECT_TRUE(Has(out, "{\"unit\":100}],\"signal\"")) << out; // not reached
            EXPECT_TRUE(Has(out, "\"exitCode\":130")) << out;
        } else {
            EXPECT_TRUE(Has(out, "not reached: ")) << out;
            // Unit 100 is the wall's last, so it must close the list of units not reached, with
            // the stop line right after it.
            EXPECT_TRUE(Has(out, "unit 100\nstopped by signal 15")) << out;
        }
    }
    // No frame went out after the stop: every unit told of power on beyond
    // the ones that answered was at most the one frame in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The log holds the lines of both runs together. One run carried through to its end would add
    // 100 by itself, so fewer than 100 shows that both stopped early.
    EXPECT_LT(UnitLines("power on").size(), 100u);
}

TEST_F(CliE2e, ALineHeldByAnotherNovuCliIsBusyWithItsPid) {
    ASSERT_TRUE(StartSim(Link::Pty, {"--size", "2x2"}));
    ChildProcess holder({NOVU_CLI_PATH, "--serial", m_pty, "--size", "2x2", "monitor"},
                        {"XDG_CONFIG_HOME=" + m_config}, true);
    // The frame shown for this command proves that the first process has the line open before the
    // second one tries it.
    holder.Write("info\n");
    ASSERT_TRUE(
        holder.WaitForLine([](const std::string& l) { return Has(l, "sent  02 42"); }, 5000))
        << holder.Err();
    const CliRun run = Cli({"--json", "status"});
    EXPECT_EQ(run.rc, 3) << run.out << run.err;
    EXPECT_TRUE(Has(run.err, "is in use by process " + std::to_string(holder.Pid()))) << run.err;
    EXPECT_EQ(SchemaProblems(run.out), "");
    holder.Signal(SIGINT);
    EXPECT_EQ(holder.Wait(5000), 0);
    EXPECT_EQ(Cli({"status"}).rc, 0); // free again once the holder is gone
}

TEST_F(CliE2e, TwoNamedWallsAreDrivenInParallel) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    const std::string portA = m_linkArgs[1].substr(m_linkArgs[1].find(':') + 1);
    // Moved out so that the next StartSim does not destroy it. From here on, UnitLines and SimSaw
    // read the log of wall b, and wall a's is read through simA.
    auto simA = std::move(m_sim);
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "3x1"}));
    const std::string portB = m_linkArgs[1].substr(m_linkArgs[1].find(':') + 1);
    // Wall b is given by host name, yet its summary below must show the address 127.0.0.1.
    std::ofstream(m_config + "/walls.ini")
        << "[a]\nlan = 127.0.0.1:" << portA << "\nsize = 2x2\n\n[b]\nlan = localhost:" << portB
        << "\nsize = 3x1\nretries = 3\n";
    const CliRun run = Cli({"--walls", m_config + "/walls.ini", "--wall", "a", "--wall", "b",
                            "--all", "--json", "power", "on"},
                           false);
    EXPECT_EQ(run.rc, 0) << run.out << run.err;
    EXPECT_EQ(SchemaProblems(run.out), "");
    for (const char* piece :
         {"\"wallName\":\"a\",\"unit\":4,\"answered\":true",
          "\"wallName\":\"b\",\"unit\":3,\"answered\":true",
          "\"wallName\":\"b\",\"link\":\"lan 127.0.0.1:", "\"wall\":\"3x1\",\"retries\":3"}) {
        EXPECT_TRUE(Has(run.out, piece)) << piece << " in " << run.out;
    }
    // In parallel: each wall heard its first frame before the other its last.
    const auto lines = UnitLines("power on");
    ASSERT_TRUE(SimSaw("power on", 3));
    std::vector<std::pair<int, ChildProcess::Line>> a;
    for (const auto& l : simA->OutLines()) {
        if (Has(l.text, "power on")) {
            a.emplace_back(0, l);
        }
    }
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(lines.size(), 3u);
    // Together the two comparisons say that the two spans of time overlap; walls driven one after
    // the other would fail one of them. The times compare directly because the test process took
    // them all from one clock.
    EXPECT_LT(a.front().second.at, lines.back().second.at);
    EXPECT_LT(lines.front().second.at, a.back().second.at);

    // Names the file does not hold, and a wall file with a fault, send nothing.
    const CliRun unknown =
        Cli({"--walls", m_config + "/walls.ini", "--wall", "c", "--json", "info"}, false);
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_TRUE(Has(unknown.err, "no wall 'c' in ")) << unknown.err;
    EXPECT_EQ(SchemaProblems(unknown.out), "");
    std::ofstream(m_config + "/bad.ini") << "[a]\nlan = 127.0.0.1\nsize = 15x15\n";
    const CliRun bad = Cli({"--walls", m_config + "/bad.ini", "--wall", "all", "info"}, false);
    EXPECT_EQ(bad.rc, 2);
    // The number after the file name is the line at fault: the size is on the third line of
    // bad.ini.
    EXPECT_TRUE(Has(bad.err, "bad.ini:3: 'size' takes CxR")) << bad.err;
}

TEST_F(CliE2e, AScriptRunsEachLineOnOneLink) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2", "--silent", "4"}));
    const std::string script = m_config + "/wall.txt";
    std::ofstream(script) << "# morning\n"
                             "--unit 1 power on\n"
                             "--unit 2 power on\n"
                             "sleep 0.05\n"
                             "--unit 3 input pc\n"
                             "\n"
                             "--unit 1,4 info\n"
                             "--unit 2 picture set brightness 40\n"
                             "--unit 4 --retries 1 power off\n"
                             "--unit 1 power off\n";
    const CliRun run = Cli({"--size", "2x2", "--json", "--keep-going", "script", script});
    EXPECT_EQ(run.rc, 4) << run.out << run.err; // the first failing line: unit 4 is silent
    EXPECT_EQ(SchemaProblems(run.out), "");
    for (const char* piece :
         {"\"line\":2,\"text\":\"--unit 1 power on\",\"exitCode\":0",
          "\"line\":7,\"text\":\"--unit 1,4 info\",\"exitCode\":4",
          "\"line\":9,\"text\":\"--unit 4 --retries 1 power off\",\"exitCode\":4",
          "\"line\":10,\"text\":\"--unit 1 power off\",\"exitCode\":0"}) {
        EXPECT_TRUE(Has(run.out, piece)) << piece << " in " << run.out;
    }
    std::size_t connections = 0;
    for (const auto& line : m_sim->OutLines()) {
        connections += line.text == "tcp client connected";
    }
    EXPECT_EQ(connections, 1u);
    // Two lines of the script switch power off, but the silent unit 4 logs an ignored command
    // instead, so unit 1's is the one counted.
    EXPECT_EQ(UnitLines("power off").size(), 1u);

    // Without --keep-going the first failing line ends it; from standard input.
    std::vector<std::string> argv{
        NOVU_CLI_PATH, m_linkArgs[0], m_linkArgs[1], "--size", "2x2", "script", "-"};
    ChildProcess cli(argv, {"XDG_CONFIG_HOME=" + m_config}, true);
    cli.Write("--unit 2 info\n--unit 4 --retries 1 info\n--unit 3 info\n");
    // The script is read from standard input, and closing the pipe marks its end.
    cli.CloseStdin();
    EXPECT_EQ(cli.Wait(30000), 4) << cli.Out() << cli.Err();
    EXPECT_TRUE(Has(cli.Out(), "info: unit 2 answered\nline 1: exit 0\n")) << cli.Out();
    EXPECT_TRUE(Has(cli.Out(), "line 2: exit 4\n")) << cli.Out();
    EXPECT_FALSE(Has(cli.Out(), "unit 3")) << cli.Out();
}

TEST_F(CliE2e, AScriptWithABadLineSendsNothing) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    // A good first line, then a bad value, a bad sleep and a unit off the
    // wall: each is named, and not one frame goes out.
    std::vector<std::string> argv{NOVU_CLI_PATH, m_linkArgs[0],  m_linkArgs[1], "--size",
                                  "2x2",         "--keep-going", "script",      "-"};
    ChildProcess cli(argv, {"XDG_CONFIG_HOME=" + m_config}, true);
    // The first line is valid and would reach unit 1 if lines were sent as they are read.
    // --keep-going does not change this: the whole script is checked before the first frame.
    cli.Write("--unit 1 power on\npicture set brightness 101\nsleep x\n--unit 9 info\n");
    cli.CloseStdin();
    EXPECT_EQ(cli.Wait(30000), 2) << cli.Out() << cli.Err();
    for (const char* piece : {"line 2: brightness takes a whole number 0..100", "line 3: 'sleep'",
                              "line 4: unit 9 is not on a wall of 2x2", "nothing was sent"}) {
        EXPECT_TRUE(Has(cli.Err(), piece)) << piece << " in " << cli.Err();
    }
    EXPECT_EQ(cli.Out(), "");
    // The empty piece selects every unit line, so this asks for a log without any unit activity.
    EXPECT_TRUE(UnitLines("").empty());
}

TEST_F(CliE2e, QuietSaysNothingUnlessSomethingFailed) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2", "--silent", "3"}));
    // Leaves out the silent unit 3, so that nothing fails and both streams must stay empty.
    const CliRun done = Cli({"--size", "2x2", "--unit", "1,2,4", "--quiet", "power", "on"});
    EXPECT_EQ(done.rc, 0) << done.err;
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, "");
    // What was read still shows; so does a failure, with the silent unit.
    const CliRun read = Cli({"--size", "2x2", "--unit", "2", "--quiet", "status"});
    EXPECT_EQ(read.rc, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "status: unit 2\n")) << read.out;
    const CliRun failed =
        Cli({"--size", "2x2", "--all", "--retries", "1", "--quiet", "power", "off"});
    EXPECT_EQ(failed.rc, 4) << failed.out << failed.err;
    EXPECT_TRUE(Has(failed.out, "unit 3 did not answer")) << failed.out;
    EXPECT_FALSE(Has(failed.out, "unit 1 answered")) << failed.out;
    // With --quiet the failure is told on standard output, in the result, while standard error,
    // which carries the progress in other runs, stays empty.
    EXPECT_EQ(failed.err, "");
}

TEST_F(CliE2e, LanTakesAHostName) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    const std::string port = m_linkArgs[1].substr(m_linkArgs[1].find(':') + 1);
    const CliRun run =
        Cli({"--lan", "localhost:" + port, "--size", "2x2", "--unit", "2", "info"}, false);
    EXPECT_EQ(run.rc, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "info: unit 2 answered")) << run.out;
}

TEST_F(CliE2e, MonitorEndsAtTheEndOfItsInput) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "2x2"}));
    std::vector<std::string> argv{NOVU_CLI_PATH, m_linkArgs[0], m_linkArgs[1], "--size",
                                  "2x2",         "--json",      "monitor"};
    ChildProcess monitor(argv, {"XDG_CONFIG_HOME=" + m_config}, true);
    monitor.Write("--unit 2 info\n");
    // The input ends right after the command, before its answer can be expected, so the checks
    // below also show that monitor finishes what was typed before it ends.
    monitor.CloseStdin();
    EXPECT_EQ(monitor.Wait(30000), 0) << monitor.Err();
    EXPECT_TRUE(Has(monitor.Out(), "\"type\":\"traffic\"")) << monitor.Out();
    EXPECT_TRUE(Has(monitor.Out(), "\"unit\":2,\"answered\":true")) << monitor.Out();
    EXPECT_EQ(SchemaProblems(monitor.Out()), "");
}

TEST_F(CliE2e, TheTimeLimitsEndTheRunWithNoFurtherFrame) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--silent", "1"}));
    // A silent unit would take 20 requests, 400 ms apart.
    const CliRun run = Cli({"--timeout", "1", "--json", "status"});
    EXPECT_EQ(run.rc, 1) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "\"notReached\":[{\"unit\":1}],\"timedOut\":true")) << run.out;
    EXPECT_EQ(SchemaProblems(run.out), "");
    ASSERT_TRUE(SimSaw("silent, command 0x87 ignored", 1));
    // At 400 ms apart, one second has room for requests at 0, 400 and 800 ms, which is three; the
    // bound allows one more.
    EXPECT_LE(UnitLines("silent, command 0x87 ignored").size(), 4u);

    // A peer that never takes the connection: its one place in the queue of
    // a listening socket is already taken.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int queued = socket(AF_INET, SOCK_STREAM, 0);
    // The system completes this connection without an accept, so it succeeds and stays in the
    // queue. The socket is kept open during the run below to hold that place.
    ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    const CliRun wait = Cli({"--lan", where, "--connect-timeout", "300", "status"}, false);
    EXPECT_EQ(wait.rc, 3) << wait.err;
    EXPECT_TRUE(Has(wait.err, "no connection to " + where + " within 300 ms")) << wait.err;
    close(queued);
    close(fd);
}

TEST_F(CliE2e, ASignalStopsEveryWallOfTheRun) {
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "10x10"}));
    const std::string portA = m_linkArgs[1].substr(m_linkArgs[1].find(':') + 1);
    auto simA = std::move(m_sim);
    ASSERT_TRUE(StartSim(Link::Tcp, {"--size", "10x10"}));
    const std::string portB = m_linkArgs[1].substr(m_linkArgs[1].find(':') + 1);
    std::ofstream(m_config + "/walls.ini")
        << "[a]\nlan = 127.0.0.1:" << portA << "\nsize = 10x10\n[b]\nlan = 127.0.0.1:" << portB
        << "\nsize = 10x10\n";
    ChildProcess cli({NOVU_CLI_PATH, "--walls", m_config + "/walls.ini", "--wall", "all", "--all",
                      "--json", "--quiet", "power", "on"},
                     {"XDG_CONFIG_HOME=" + m_config});
    for (const char* wall : {"a", "b"}) {
        // The comma after the number keeps "unit":2 from also matching units 20 to 29.
        const std::string piece = std::string("\"wallName\":\"") + wall + "\",\"unit\":2,";
        // Both walls must have got to their second unit before the signal, so that it meets two
        // runs under way.
        ASSERT_TRUE(cli.WaitForLine([&](const std::string& l) { return Has(l, piece); }, 10000))
            << cli.Out() << cli.Err();
    }
    cli.Signal(SIGINT);
    ASSERT_EQ(cli.Wait(10000), 130) << cli.Out() << cli.Err();
    const std::string out = cli.Out();
    EXPECT_EQ(SchemaProblems(out), "");
    for (const char* wall : {"a", "b"}) {
        EXPECT_TRUE(Has(out, std::string("\"type\":\"summary\",\"command\":\"power on\","
                                         "\"wallName\":\"") +
                                 wall + "\""))
            << out;
    }
    // Found if either wall's list ends so; that each wall has a summary is checked in the loop
    // above.
    EXPECT_TRUE(Has(out, "{\"unit\":100}],\"signal\":2")) << out;
}

TEST_F(CliE2e, AWallFileThatCannotBeReadIsAUsageError) {
    const std::string missing = m_config + "/no-such-walls.ini";
    // No simulator is started, since the run has to fail on the file before it needs a link.
    const CliRun run = Cli({"--walls", missing, "--wall", "hall", "--json", "status"}, false);
    EXPECT_EQ(run.rc, 2) << run.err;
    EXPECT_TRUE(Has(run.err, "novu-cli: cannot read the wall file " + missing + ": ")) << run.err;
    // With --json a usage error also gives a document on standard output, while the refused runs
    // without it leave that stream empty.
    EXPECT_TRUE(Has(run.out, "\"type\":\"usageError\"")) << run.out;
}

} // namespace
} // namespace novu::test
