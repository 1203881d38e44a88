// Help and About open the home page through a detached, shell-free launch.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "build_settings.h"
#include "controller/address_opener.h"
#include "controller/plugin_controller.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for the browser opener: records its arguments and where its
// output goes, one file per run, written whole by a rename.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tidewell-opener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        script = dir / "opener";
        std::ofstream out(script);
        // $$ is the shell's process id, which gives each run its own file. The two links under
        // /proc tell where stdout and stderr lead. The report goes to a .tmp file first and is
        // then renamed, so a reader never finds half of it under the final name.
        out << "#!/bin/sh\n"
            << "echo noise; echo noise >&2\n"
            << "f='" << dir.string() << "/run.'$$\n"
            << "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
            << "{ printf 'argc=%s\\n' \"$#\"; printf 'arg=%s\\n' \"$1\";\n"
            << "  printf 'stdout=%s\\nstderr=%s\\n' \"$o\" \"$e\"; } > \"$f.tmp\"\n"
            << "mv \"$f.tmp\" \"$f\"\n";
        // Closing flushes the script and ends the write access; Linux refuses to execute a file
        // that is still open for writing.
        out.close();
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override {
        // The opener setting outlasts the test object, so it is reset before the directory with
        // the script disappears.
        tidewell::setAddressOpener(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        fs::remove_all(dir, ignored);
    }

    std::vector<std::string> runs() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // Skips the script itself and reports still being written, which carry .tmp until the
            // rename.
            if (name.rfind("run.", 0) != 0 || name.find(".tmp") != std::string::npos) continue;
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            result.push_back(content.str());
        }
        return result;
    }

    // The launch does not wait for the program; this does, for a while.
    std::vector<std::string> waitForRuns(std::size_t count) const {
        // Waits at most 200 * 25 ms, about 5 seconds, and ends early once enough reports exist. It
        // can return fewer than asked for, so callers check the size.
        for (int i = 0; i < 200 && runs().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return runs();
    }

    // With WNOHANG, waitpid returns 0 for a child still running and a process id for one that has
    // ended but was not collected. Only -1 with ECHILD means that this process has no children at
    // all.
    static bool noChildLeft() {
        int status = 0;
        return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
    }

    fs::path dir;
    fs::path script;
};

TEST_F(OpenerTest, StartsTheProgramWithOneVerbatimArgumentAndNoShell) {
    // Packed with characters a shell would act on: spaces, a semicolon, command substitution in
    // both forms, quotes and a wildcard.
    const std::string address = "https://x.invalid/a b;$(touch pwned) `id` 'q' \"d\" *";
    ASSERT_TRUE(tidewell::launchDetached(script.c_str(), address.c_str()));
    EXPECT_TRUE(noChildLeft()) << "the launcher leaves no child behind, not even a zombie";

    const std::vector<std::string> found = waitForRuns(1);
    ASSERT_EQ(found.size(), 1u);
    // One argument, unchanged to the last character, shows that nothing split or expanded it. The
    // null device as target keeps the program's noise out of the host's output.
    EXPECT_EQ(found[0], "argc=1\narg=" + address + "\nstdout=/dev/null\nstderr=/dev/null\n");
    // Had a shell seen the address, its touch command would have left this file in the working
    // directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(OpenerTest, FindsProgramsThroughPath) {
    // A name without a slash is searched for in PATH; the other tests pass a full path.
    EXPECT_TRUE(tidewell::launchDetached("true", "x"));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(OpenerTest, MissingProgramsStartNothing) {
    // A false result means that the failure to start the program finds its way back to the caller,
    // although the launch is detached.
    EXPECT_FALSE(tidewell::launchDetached((dir / "missing").c_str(), "x"));
    EXPECT_FALSE(tidewell::launchDetached("tidewell-no-such-program", "x"));
    EXPECT_FALSE(tidewell::launchDetached(dir.c_str(), "x")) << "a directory is no program";
    EXPECT_FALSE(tidewell::launchDetached("", "x"));
    EXPECT_FALSE(tidewell::launchDetached(nullptr, "x"));
    EXPECT_FALSE(tidewell::launchDetached(script.c_str(), nullptr));
    EXPECT_TRUE(noChildLeft());
    EXPECT_TRUE(runs().empty());

    tidewell::setAddressOpener("tidewell-no-such-program");
    // openAddress gives no result to check, so the test looks at what it leaves behind: no child
    // process.
    tidewell::openAddress("https://x.invalid/");
    EXPECT_TRUE(noChildLeft());
}

using OpenAction =
    Steinberg::tresult (PLUGIN_API Steinberg::Vst::IEditController2::*)(Steinberg::TBool);

// The parameter is a pointer to a member function, so openHelp and openAboutBox go through the
// same tests.
class HelpAndAbout : public OpenerTest, public ::testing::WithParamInterface<OpenAction> {};

TEST_P(HelpAndAbout, OpenTheHomePageOnlyWhenNotJustChecking) {
    tidewell::setAddressOpener(script.c_str());
    auto* controller = new PluginController();
    Steinberg::Vst::IEditController2* edit2 = controller;

    // true merely asks whether the action is supported; false carries it out. Both answer
    // kResultOk, so only the number of reports tells them apart.
    EXPECT_EQ((edit2->*GetParam())(true), Steinberg::kResultOk);
    EXPECT_EQ((edit2->*GetParam())(false), Steinberg::kResultOk);
    EXPECT_TRUE(noChildLeft());
    // Released before the report is awaited: the launched program does not depend on the
    // controller staying alive.
    controller->release();

    ASSERT_EQ(waitForRuns(1).size(), 1u);
    // Give a launch from the checking call, had there been one, time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Reads the directory again, since waitForRuns returns at the first report and would miss a
    // second one arriving later.
    const std::vector<std::string> found = runs();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], std::string("argc=1\narg=") + tidewell::homePageAddress +
                            "\nstdout=/dev/null\nstderr=/dev/null\n");
}

// The host gets kResultOk even when no program could be started, so that result says nothing about
// whether a page opened.
TEST_P(HelpAndAbout, SucceedWithoutAnOpener) {
    tidewell::setAddressOpener("tidewell-no-such-program");
    auto* controller = new PluginController();
    Steinberg::Vst::IEditController2* edit2 = controller;
    EXPECT_EQ((edit2->*GetParam())(false), Steinberg::kResultOk);
    EXPECT_TRUE(noChildLeft());
    controller->release();
}

// The names go by position, so Help must stay first in the list of values.
INSTANTIATE_TEST_SUITE_P(Actions, HelpAndAbout,
                         ::testing::Values(&Steinberg::Vst::IEditController2::openHelp,
                                           &Steinberg::Vst::IEditController2::openAboutBox),
                         [](const auto& info) { return info.index == 0 ? "Help" : "About"; });

} // namespace
