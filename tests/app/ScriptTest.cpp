// The automation script on the test scene: dump, click, store, store-set, log, and errors naming the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/TestScene.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Runs short scripts against a test scene and checks the exit status, the printed JSON, the error
// text, the store and the frame count. SetUp builds the scene on a fresh engine for each test; Run
// feeds a script to a runner over that engine, and Lines then reads back what was printed. The
// output streams belong to the fixture, so text from several Run calls in one test piles up unless
// it is cleared. The last test goes through the real binary instead, where only the exit status
// and the redirected output can be seen.
struct ScriptFixture : ::testing::Test {
    test::TestEngine t;
    std::ostringstream out, err;
    void SetUp() override { BuildTestScene(*t); }
    int Run(const std::string& script, ScriptHooks hooks = {}) {
        // Replaces any stepFrame the caller set, so time moves only through the test engine; the
        // other hooks pass through unchanged.
        hooks.stepFrame = [this] { t.Frames(1); };
        ScriptRunner runner(*t, hooks, out, err);
        std::istringstream in(script);
        return runner.Run(in, "test.txt");
    }
    // Parses everything printed so far, one JSON value per non-comment command that prints. A line
    // that is not valid JSON throws and fails the test.
    std::vector<Json> Lines() {
        std::vector<Json> v;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);) v.push_back(Json::parse(l));
        return v;
    }
};

TEST_F(ScriptFixture, ClickDumpStoreAndLog) {
    ASSERT_EQ(Run("# a comment line\n"
                  "dump ClickCount\n"
                  "click ButtonTest\n"
                  "click ButtonTest   # trailing comment\n"
                  "dump ClickCount\n"
                  "store-set KEY_GOLD 250\n"
                  "store\n"
                  "log\n"),
              0)
        << err.str();
    auto lines = Lines();
    // Two dumps, the store and the log print one line each; the comment, the clicks and store-set
    // print nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["text"], "Clicked 0");
    EXPECT_EQ(lines[0]["name"], "ClickCount");
    EXPECT_EQ(lines[0]["active"], true);
    EXPECT_EQ(lines[1]["text"], "Clicked 2");
    EXPECT_EQ(lines[2]["KEY_GOLD"], 250);
    EXPECT_EQ(lines[2]["TEST_CLICKS"], 2);
    EXPECT_TRUE(lines[3]["sounds"].is_array());
    EXPECT_TRUE(lines[3]["lines"].is_array());
    // Two clicks at two frames each make 4, so the dump, store and log commands must not advance
    // the clock.
    EXPECT_EQ(Time::frameCount(), 4u) << "each click is a press and a release one frame apart";
}

TEST_F(ScriptFixture, DumpShowsTheSubtree) {
    ASSERT_EQ(Run("dump FadingGroup\n"), 0) << err.str();
    auto j = Lines().at(0);
    EXPECT_EQ(j["alpha"], 0.5);
    ASSERT_EQ(j["children"].size(), 1u);
    EXPECT_EQ(j["children"][0]["name"], "GroupBox");
    EXPECT_EQ(j["children"][0]["position"], Json::array({150.0, 0.0}));
    EXPECT_EQ(j["children"][0]["size"], Json::array({300.0, 200.0}));
}

TEST_F(ScriptFixture, WaitAndFramesAdvanceTheVirtualClock) {
    ASSERT_EQ(Run("wait 0.5\nframes 3\nwait 0\n"), 0) << err.str();
    // At 60 frames a second, wait 0.5 is 30 frames; frames 3 makes 33, and wait 0 adds none.
    EXPECT_EQ(Time::frameCount(), 33u);
}

TEST_F(ScriptFixture, ErrorsStopTheRunWithStatusTwoAndNameTheLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\nfly away\n", "test.txt:2: unknown command \"fly\""},
        {"click NoSuchButton\n", "test.txt:1: no active object named NoSuchButton"},
        {"\n\nwait soon\n", "test.txt:3: wait needs a number"},
        {"store-set KEY_GOLD lots\n", "test.txt:1: store-set VALUE must be a 32-bit integer"},
        {"autoplay on\n", "test.txt:1: autoplay is not available"},
        {"click ButtonTest 2\n", "no active object named ButtonTest (number 2)"},
        {"key enter\n", "unknown key enter"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or a message left by an earlier one could satisfy the search
        // below.
        err.str("");
        EXPECT_EQ(Run(c.script), 2) << c.script;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

TEST_F(ScriptFixture, LinesAfterQuitDoNotRun) {
    // The unknown command after quit would turn the status into 2 if it were still read.
    ASSERT_EQ(Run("click ButtonTest\nquit\nclick ButtonTest\nbogus\n"), 0);
    EXPECT_EQ(t->store.GetInt("TEST_CLICKS"), 1);
}

TEST_F(ScriptFixture, LogReportsOpenedUrlsAndLogLines) {
    ScriptHooks hooks;
    // The autoplay hook serves here as a way to run test code in mid-script, between the start and
    // the first log.
    hooks.autoplay = [this](bool on) {
        Log::Info(on ? "autoplay on" : "autoplay off");
        t->app.OpenURL("https://example.org/privacy");
        t->app.OpenURL("file:///etc/passwd");
    };
    ASSERT_EQ(Run("autoplay on\nlog\nlog\n", hooks), 0) << err.str();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the https address is listed; the file address leaves a refusal among the log lines
    // instead.
    EXPECT_EQ(lines[0]["urls"], Json::array({"https://example.org/privacy"}));
    EXPECT_NE(lines[0]["lines"].dump().find("autoplay on"), std::string::npos);
    EXPECT_NE(lines[0]["lines"].dump().find("refused to open"), std::string::npos);
    EXPECT_TRUE(lines[1]["urls"].empty()) << "each log reports what is new since the last one";
    EXPECT_TRUE(lines[1]["lines"].empty());
}

TEST(ScriptBinary, BadLineExitsTwoFromTheCommandLine) {
    const std::string dir = ::testing::TempDir() + "keyfall-script-bin";
    const std::string script = dir + ".txt";
    std::ofstream(script) << "wait 0.1\nstore-set A 1\nstore\nnonsense here\n";
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --data-dir " + dir + " --script " +
                            script + " > " + dir + ".out 2> " + dir + ".err";
    const int status = std::system(cmd.c_str());
    // WEXITSTATUS has meaning only after a normal exit, so a run ended by a signal stops here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream errFile(dir + ".err");
    std::stringstream e;
    e << errFile.rdbuf();
    EXPECT_NE(e.str().find(":4: unknown command \"nonsense\""), std::string::npos) << e.str();
    std::ifstream outFile(dir + ".out");
    std::stringstream o;
    o << outFile.rdbuf();
    // The store line printed before the bad fourth line must still reach the output, although the
    // run fails.
    EXPECT_NE(o.str().find("\"A\":1"), std::string::npos) << o.str();
}

}  // namespace
}  // namespace kf
