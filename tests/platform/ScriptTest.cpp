// The automation script on the test scene: dump, click, store, store-set, log, and errors naming the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestScene.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Every test gets a new engine holding the test scene. `out` and `err` gather text over all runs
// of one test, so a test that runs several scripts clears `err` between them.
struct ScriptFixture : ::testing::Test {
    test::TestEngine t;
    std::ostringstream out, err;
    void SetUp() override { BuildTestScene(*t); }
    // Gives back the runner's exit status: 0 when the script ran through or quit, 2 when a line
    // failed. The engine and its clock are shared, so a second run in the same test goes on from
    // the frame where the first one stopped.
    int Run(const std::string& script, ScriptHooks hooks = {}) {
        // Replaces any `stepFrame` the caller set, so that frames pass only through the test
        // engine. `hooks` is a copy, which leaves the caller's own untouched.
        hooks.stepFrame = [this] { t.Frames(1); };
        ScriptRunner runner(*t, hooks, out, err);
        std::istringstream in(script);
        return runner.Run(in, "test.txt");
    }
    // Each output line has to be a complete JSON value by itself, since each is parsed alone.
    // Output of earlier runs in the same test is included.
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
    // Two dumps, one store and one log: clicks, `store-set` and comment lines print nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["text"], "Clicked 0");
    EXPECT_EQ(lines[0]["name"], "ClickCount");
    EXPECT_EQ(lines[0]["active"], true);
    EXPECT_EQ(lines[1]["text"], "Clicked 2");
    EXPECT_EQ(lines[2]["KEY_GOLD"], 250);
    EXPECT_EQ(lines[2]["TEST_CLICKS"], 2);
    EXPECT_TRUE(lines[3]["sounds"].is_array());
    EXPECT_TRUE(lines[3]["lines"].is_array());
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
    // The clock runs at 60 frames a second: 0.5 s is 30 frames, `frames 3` adds 3 and `wait 0`
    // adds none.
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
        {"key D\nkey D up\n", "test.txt:2: key D is not held"},
        {"key D sideways\n", "test.txt:1: key takes down, up or tap"},
        {"key D down now\n", "usage: key NAME [down|up|tap]"},
    };
    for (const auto& c : cases) {
        // Without this a message left by an earlier case could satisfy the search below.
        err.str("");
        EXPECT_EQ(Run(c.script), 2) << c.script;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

// What the game sees of the D key at the start of each frame: held, went down, went up.
TEST_F(ScriptFixture, KeyCommandsHoldReleaseAndTapAKeyAsTheGameSeesThem) {
    struct Seen {
        bool held, down, up;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> frames;
    // The source is asked once a frame, so `frames` ends up with one entry for each frame that
    // ran, and its length checks how many frames a command took.
    t->AddInputSource([&frames](InputState& in) {
        frames.push_back({in.keysHeld.count(Key::D) > 0, in.keysDown.count(Key::D) > 0, in.keysUp.count(Key::D) > 0});
    });
    struct Case {
        const char* script;
        std::vector<Seen> seen;
    };
    // `tapped` is the odd one: the key went down and up within one frame, so both edges show
    // though it is not held.
    const Seen none{false, false, false}, pressed{true, true, false}, held{true, false, false}, released{false, false, true},
        tapped{false, true, true};
    // The third case asks for one frame but sees two: `up` first lets a frame pass with the key
    // held, since otherwise the game would get the press and the release together. In the last
    // case the repeated `down` of a held key gives no second press, so the middle frame is `held`,
    // not `pressed`.
    const Case cases[] = {
        {"key D down\nframes 2\nkey d up\nframes 2\n", {pressed, held, released, none}},
        {"key D tap\n", {pressed, released}},                                // two frames, like tap
        {"key D down\nkey D up\nframes 1\n", {pressed, released}},          // held one frame before its release
        {"key D\nframes 2\n", {tapped, none}},                              // pressed and let go within the frame
        {"key D down\nkey D down\nframes 1\nkey D down\nframes 1\nkey D up\nframes 1\n", {pressed, held, released}},
    };
    for (const Case& c : cases) {
        frames.clear();
        ASSERT_EQ(Run(c.script), 0) << c.script << err.str();
        EXPECT_EQ(frames, c.seen) << c.script;
        // A key still held would turn the next case's `pressed` into `held`.
        t->input.keysHeld.clear();
    }
    // Names are SDL's, in any case; the old lower-case names still work.
    ASSERT_EQ(Run("key Left down\nkey space\nkey escape\nkey BACK\nkey Return tap\n"), 0) << err.str();
}

TEST_F(ScriptFixture, LinesAfterQuitDoNotRun) {
    // `bogus` would end the run with status 2 if it were reached, so status 0 shows that reading
    // stopped at `quit`; the click count of 1 shows the same for the second click.
    ASSERT_EQ(Run("click ButtonTest\nquit\nclick ButtonTest\nbogus\n"), 0);
    EXPECT_EQ(t->store.GetInt("TEST_CLICKS"), 1);
}

TEST_F(ScriptFixture, LogReportsOpenedUrlsAndLogLines) {
    ScriptHooks hooks;
    // The hook lets the script cause a log line and two URL requests. The `https` one is listed
    // under `urls`; the `file` one is refused and leaves only a log line.
    hooks.autoplay = [this](bool on) {
        Log::Info(on ? "autoplay on" : "autoplay off");
        t->app.OpenURL("https://example.org/privacy");
        t->app.OpenURL("file:///etc/passwd");
    };
    ASSERT_EQ(Run("autoplay on\nlog\nlog\n", hooks), 0) << err.str();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["urls"], Json::array({"https://example.org/privacy"}));
    EXPECT_NE(lines[0]["lines"].dump().find("autoplay on"), std::string::npos);
    EXPECT_NE(lines[0]["lines"].dump().find("refused to open"), std::string::npos);
    EXPECT_TRUE(lines[1]["urls"].empty()) << "each log reports what is new since the last one";
    EXPECT_TRUE(lines[1]["lines"].empty());
}

TEST_F(ScriptFixture, OutputOfBytesThatAreNotUtf8IsStillJson) {
    // Keys, object names, texts and file names come from outside; a bad byte becomes U+FFFD, the run goes on.
    t->Find("Title")->name = "Ti\xfftle";
    // 0xC3 begins a two-byte UTF-8 sequence that the end of the text cuts short, while 0xFF can
    // occur nowhere in UTF-8. Each becomes a single U+FFFD.
    t->Find("ClickCount")->GetComponent<Label>()->SetText("Clicked \xc3");
    // Only the output is repaired: `dump` still finds the object by the raw bytes of its name.
    // `screenshot` prints no line of its own, so its path is looked for in the log's lines.
    ASSERT_EQ(Run("store-set KEY_\xff 1\n"
                  "store\n"
                  "dump Ti\xfftle\n"
                  "dump ButtonTest\n"
                  "screenshot /tmp/shot\xfe.png\n"
                  "log\n"
                  "store\n"),
              0)
        << err.str();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u) << out.str();
    EXPECT_EQ(lines[0]["KEY_\xef\xbf\xbd"], 1);
    EXPECT_EQ(lines[1]["name"], "Ti\xef\xbf\xbdtle");
    EXPECT_EQ(lines[2]["children"][0]["text"], "Clicked \xef\xbf\xbd");
    EXPECT_NE(lines[3]["lines"].dump().find("/tmp/shot\xef\xbf\xbd.png"), std::string::npos) << lines[3].dump();
    EXPECT_EQ(lines[4], lines[0]) << "the key stays readable on every later store";
}

TEST_F(ScriptFixture, TimeCommandsTakeAtMostADay) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The two limits are the same day: 86400 s at 60 frames a second is 5184000 frames. The cases
    // lie just past a limit or far beyond it, up to the largest signed 64-bit integer.
    const Case cases[] = {
        {"wait 86400.5\n", "wait needs a number of seconds from 0 to 86400"},
        {"wait 2e17\n", "wait needs a number of seconds from 0 to 86400"},
        {"frames 5184001\n", "frames needs a whole number from 0 to 5184000"},
        {"frames 9223372036854775807\n", "frames needs a whole number from 0 to 5184000"},
        {"waitfor ButtonTest 1e30\n", "waitfor SECONDS must be a number from 0 to 86400"},
    };
    for (const auto& c : cases) {
        err.str("");
        EXPECT_EQ(Run(c.script), 2) << c.script;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.script << ": " << err.str();
    }
    EXPECT_EQ(Time::frameCount(), 0u) << "none of them advanced the clock";
}

TEST_F(ScriptFixture, AFrameLimitEndsTheRunAtTheCommandThatWouldPassIt) {
    // A day is accepted; the run's own limit then stops it.
    ScriptHooks hooks;
    hooks.stepFrame = [this] { t.Frames(1); };
    // Built here and not through `Run`, which offers no way to set a frame limit.
    ScriptRunner runner(*t, hooks, out, err);
    runner.SetFrameLimit(100);
    std::istringstream in("frames 60\nclick ButtonTest\nwait 86400\nstore\n");
    EXPECT_EQ(runner.Run(in, "limit.txt"), 2);
    EXPECT_NE(err.str().find("limit.txt:3: the run has reached its limit of 100 frames"), std::string::npos) << err.str();
    // 60 frames and the click's 2 make 62, so the wait ran for 38 more before the limit stopped
    // it: a command is cut short midway, not turned down at its start.
    EXPECT_EQ(Time::frameCount(), 100u);
    EXPECT_EQ(t->store.GetInt("TEST_CLICKS"), 1);
    EXPECT_TRUE(out.str().empty()) << "nothing after the failing line ran";
}

TEST_F(ScriptFixture, LongLinesAreAnErrorAndMessagesQuoteTheirStartOnly) {
    const std::string huge(1 << 20, 'w');
    // The 3000-character line is under the 4096 limit, so it gets as far as being an unknown
    // command. Only the first characters of the long names are searched for, because the quote is
    // cut off.
    const struct {
        std::string script;
        const char* message;
    } cases[] = {
        {"wait 0\n" + huge + "\nwait 1\n", "test.txt:2: a line may hold at most 4096 characters"},
        {"click " + std::string(300, 'B') + "\n", "test.txt:1: no active object named BBBB"},
        {std::string(3000, 'x') + "\n", "test.txt:1: unknown command \"xxxx"},
        {"wait " + std::string(200, '9') + "\n", "test.txt:1: wait needs a number"},
    };
    for (const auto& c : cases) {
        err.str("");
        EXPECT_EQ(Run(c.script), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str().substr(0, 300);
        EXPECT_LT(err.str().size(), 400u) << "the message quotes at most 80 characters of the line (twice at most)";
    }
    EXPECT_EQ(Time::frameCount(), 0u);
}

TEST_F(ScriptFixture, AScriptThatCannotBeReadExitsTwo) {
    // A directory opens as a file stream but every read fails.
    ScriptHooks hooks;
    hooks.stepFrame = [this] { t.Frames(1); };
    ScriptRunner runner(*t, hooks, out, err);
    // A failed read can look like the end of the input, so the runner has to tell the two apart or
    // this would pass for an empty script.
    std::ifstream dir(::testing::TempDir());
    ASSERT_TRUE(dir.is_open());
    EXPECT_EQ(runner.Run(dir, "somewhere/"), 2);
    EXPECT_NE(err.str().find("somewhere/:1: cannot read the script"), std::string::npos) << err.str();
}

// `status` stays -1 until the process has ended.
struct BinaryRun {
    int status = -1;
    std::string out, err;
};

// The keyfall binary, headless on its own data folder, running `scriptPath`.
BinaryRun RunBinary(const std::string& dataDir, const std::string& scriptPath) {
    const std::string base = dataDir + "-run";   // ctest runs the tests side by side
    const std::string cmd = std::string(KF_BINARY_DIR) + "/app/keyfall --headless --data-dir '" + dataDir + "' --script '" +
                            scriptPath + "' > " + base + ".out 2> " + base + ".err";
    BinaryRun run;
    const int status = std::system(cmd.c_str());
    // A death by signal is reported as 128 plus its number, as shells do: signal 11 gives 139,
    // which cannot be mistaken for the script statuses 0 and 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // `std::system` returns only once the command has ended, so both files are complete when read.
    for (auto [suffix, text] : {std::pair{".out", &run.out}, std::pair{".err", &run.err}}) {
        std::ifstream f(base + suffix);
        std::stringstream ss;
        ss << f.rdbuf();
        *text = ss.str();
    }
    return run;
}

TEST(ScriptBinary, BadLineExitsTwoFromTheCommandLine) {
    const std::string dir = ::testing::TempDir() + "keyfall-script-bin";
    const std::string script = dir + ".txt";
    // The unnamed stream closes at the end of the statement, so the script is on file before the
    // binary opens it.
    std::ofstream(script) << "wait 0.1\nstore-set A 1\nstore\nnonsense here\n";
    const BinaryRun run = RunBinary(dir, script);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(":4: unknown command \"nonsense\""), std::string::npos) << run.err;
    // What the lines before the bad one printed is still delivered.
    EXPECT_NE(run.out.find("\"A\":1"), std::string::npos) << run.out;
}

TEST(ScriptBinary, AKeyThatIsNotUtf8NeverStopsLaterRunsOnTheSameStore) {
    const std::string dir = ::testing::TempDir() + "keyfall-script-bin-utf8";
    // A store left by an earlier run could already hold the key and hide a failure to save it.
    std::filesystem::remove_all(dir);
    const std::string write = dir + "-write.txt", read = dir + "-read.txt";
    std::ofstream(write) << "store-set KEY_\xff 1\nstore\n";
    std::ofstream(read) << "store\n";
    // The order matters: the second process only reads, so it finds the key only if the first one
    // saved it.
    for (const auto& script : {write, read}) {
        const BinaryRun run = RunBinary(dir, script);
        EXPECT_EQ(run.status, 0) << script << ": " << run.err;
        EXPECT_NE(run.out.find("\"KEY_\xef\xbf\xbd\":1"), std::string::npos) << run.out;
    }
    std::filesystem::remove_all(dir);
}

TEST(ScriptBinary, ADirectoryAsTheScriptExitsTwo) {
    const std::string dir = ::testing::TempDir() + "keyfall-script-bin-dir";
    const BinaryRun run = RunBinary(dir, ::testing::TempDir());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot read the script"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kf
