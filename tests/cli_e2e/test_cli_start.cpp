// What novu-cli loads to start: --help, --version and a command that reads
// the console's store load no Qt library, since the store is read with the
// core's own INI code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using novu::test::ChildProcess;

TEST(CliStart, LoadsNoQtLibrary) {
    // No store there: the tool looks for it and finds none.
    const std::string home = "/nonexistent/novu-cli-start";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {NOVU_CLI_PATH, "--help"},
             {NOVU_CLI_PATH, "--version"},
             // Reads the store, then gives up on the unknown command.
             {NOVU_CLI_PATH, "no-such-command"}}) {
        ChildProcess cli(args, {"LD_DEBUG=libs", "XDG_CONFIG_HOME=" + home});
        ASSERT_TRUE(cli.Started());
        ASSERT_TRUE(cli.Wait(30000).has_value()) << args[1];
        const std::string loaded = cli.Err();
        // The dynamic loader did report what it loaded.
        ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("libQt"), std::string::npos) << args[1] << ":\n" << loaded;
    }
}

} // namespace

TEST(ChildProcessKit, AGivenVariableReplacesTheTestsOwn) {
    // As when the test's caller has its own configuration home: the child
    // must see the test's, never the caller's.
    const char* before = getenv("XDG_CONFIG_HOME");
    const std::string saved = before != nullptr ? before : "";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/callers/own/config", 1), 0);
    ChildProcess child({"/usr/bin/env"}, {"XDG_CONFIG_HOME=/the/tests/config", "NOVU_KIT=1"});
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(30000), std::optional<int>(0));
    const std::string out = child.Out();
    EXPECT_NE(out.find("XDG_CONFIG_HOME=/the/tests/config"), std::string::npos) << out;
    EXPECT_EQ(out.find("/callers/own/config"), std::string::npos) << out;
    EXPECT_NE(out.find("NOVU_KIT=1"), std::string::npos) << out;
    if (before != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}
