/*
 * Runs XdgLinkOpener against a shell script made for each test, which writes every argument it
 * gets on a line of its own and then reads that file back. The script writes a temporary file and
 * renames it, so the args file only ever appears complete. WaitForArgs polls for that file.
 */
#include "platform/LinkOpener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace bw {
namespace {

namespace fs = std::filesystem;

// A stand-in opener that writes each argument it got on a line of its own.
class LinkOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bw_link_" + std::to_string(getpid()));
        fs::create_directories(dir);
        script = dir / "opener";
        out = dir / "args";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string()
                              << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string WaitForArgs() {
        // 500 tries of 10 ms; if the file never appears, the read gives an empty string and the
        // comparison fails.
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir, script, out;
};

TEST_F(LinkOpenerTest, PassesTheTargetAsOneArgumentWithoutAShell) {
    XdgLinkOpener opener(script.string());
    // Spaces, a semicolon and $(...) would split the target or run commands if a shell read it.
    const std::string hostile = "http://example.invalid/a b;touch " + (dir / "pwned").string() + " $(id)";
    opener.Open(hostile);
    EXPECT_EQ(WaitForArgs(), hostile + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(LinkOpenerTest, ALeadingDashIsNoOption) {
    XdgLinkOpener opener(script.string());
    opener.Open("--help");
    // The opener puts ./ before a target that starts with a dash, so the script receives it as a
    // path.
    EXPECT_EQ(WaitForArgs(), "./--help\n");
}

TEST_F(LinkOpenerTest, NothingToOpenOrNoOpenerIsIgnored) {
    XdgLinkOpener empty(script.string()), missing((dir / "missing").string()), notOnPath("bw-no-such-opener-on-path");
    empty.Open("");
    missing.Open("play.url");
    notOnPath.Open("play.url");
    // Whatever was started has ended (however slowly) before the folder is looked at.
    for (XdgLinkOpener* o : {&empty, &missing, &notOnPath}) EXPECT_TRUE(o->WaitUntilEnded(std::chrono::seconds(10)));
    // Even with no arguments the script would write an empty args file, so its absence shows the
    // empty target never started it.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace bw
