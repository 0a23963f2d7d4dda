// The command line's own help: every option the parser takes is listed, one line each, and the version is the
// build's; an unknown option or a bad value is refused naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppOptions.h"

namespace kf {
namespace {

// Calls the option parser directly for two tests and starts the built binary through a shell for
// the third. The helper puts a program name in front as argv[0] and hands the parser pointers into
// its own copies of the strings, which live until the call returns. The help text is searched for
// each accepted option, while refusals are judged by the text left in `error`.
std::optional<AppOptions> ParseArgs(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "keyfall");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return AppOptions::Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(Help, ListsEveryOptionTheParserTakes) {
    const std::vector<std::vector<std::string>> accepted = {
        {"--headless"}, {"--script", "-"}, {"--demo"}, {"--seed", "3"}, {"--platform", "android"},
        {"--data-dir", "/tmp/x"}, {"--assets", "/tmp/a"}, {"--window", "450x800"}, {"--screen", "1536x2048"},
        {"--safe-area", "0,96,1080,1824"}, {"--ads", "fill=0"}, {"--product", "/tmp/p.json"}, {"--help"}, {"--verbose"},
        {"--version"}, {"--fps", "30"}, {"--vsync", "on"}, {"--import", "/tmp/song.mid"},
    };
    const std::string help = AppOptions::Help();
    for (const auto& args : accepted) {
        std::string error;
        EXPECT_TRUE(ParseArgs(args, error).has_value()) << args[0] << ": " << error;
        // At the start of its own line, followed by its value or another spelling.
        const size_t at = help.find("\n  " + args[0]);
        ASSERT_NE(at, std::string::npos) << args[0] << " is not listed";
        const char after = help[at + 3 + args[0].size()];
        EXPECT_TRUE(after == ' ' || after == ',') << args[0];
    }
    EXPECT_NE(help.find(std::string("keyfall ") + AppOptions::kVersion), std::string::npos);
}

TEST(Help, TheFrameRateCapAndVsyncAreTaken) {
    struct Case {
        std::vector<std::string> args;
        int fps;
        bool vsync;
    };
    for (const Case& c : {Case{{}, 0, false}, Case{{"--fps", "1"}, 1, false}, Case{{"--fps", "60"}, 60, false},
                          Case{{"--vsync", "on", "--fps", "30"}, 30, true}, Case{{"--vsync", "on", "--vsync", "off"}, 0, false}}) {
        std::string error;
        const auto o = ParseArgs(c.args, error);
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->fps, c.fps);
        EXPECT_EQ(o->vsync, c.vsync);
    }
}

TEST(Help, UnknownOptionsAndBadValuesAreRefusedByName) {
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--bogus"}, "--bogus"},
        {{"--seed", "x"}, "--seed"},
        {{"--window", "big"}, "--window"},
        {{"--platform"}, "--platform"},
        // An empty name is no folder or file: taken as given, the game would quietly use the default one.
        {{"--data-dir", ""}, "--data-dir"},
        {{"--assets", ""}, "--assets"},
        {{"--product", ""}, "--product"},
        // A cap is a whole number of pictures a second, never above the game's 60.
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "61"}, "--fps"},
        {{"--fps", "30.5"}, "--fps"},
        {{"--fps", "-5"}, "--fps"},
        {{"--fps"}, "--fps"},
        {{"--vsync", "yes"}, "--vsync"},
        {{"--vsync"}, "--vsync"},
        {{"--import", ""}, "--import"},
        {{"--import"}, "--import"},
    };
    for (const auto& [args, name] : refused) {
        std::string error;
        EXPECT_FALSE(ParseArgs(args, error).has_value()) << args[0];
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(Help, ImportsAreKeptInTheirOrder) {
    std::string error;
    const auto o = ParseArgs({"--import", "a.mid", "--seed", "2", "--import", "b.midi"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->imports, (std::vector<std::filesystem::path>{"a.mid", "b.midi"}));
}

TEST(Help, TheBinaryPrintsItsVersionAndExitsTwoOnAnUnknownOption) {
    const std::string binary = std::string(KF_BINARY_DIR) + "/app/keyfall";
    // Gives pclose's raw wait status, or -1 when the pipe cannot be opened. Stderr is merged into
    // stdout so that error messages land in `out` too.
    auto run = [&](const std::string& args, std::string& out) {
        FILE* pipe = popen((binary + " " + args + " 2>&1").c_str(), "r");
        if (!pipe) return -1;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        return pclose(pipe);
    };
    std::string version, unknown;
    EXPECT_EQ(run("--version", version), 0);
    EXPECT_EQ(version, std::string("keyfall ") + AppOptions::kVersion + "\n");
    const int status = run("--bogus", unknown);
    // The exit code is packed inside the wait status and has to be extracted, unlike the plain 0
    // above.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(unknown.find("unknown argument --bogus"), std::string::npos) << unknown;
}

}  // namespace
}  // namespace kf
