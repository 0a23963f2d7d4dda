// The README's examples that drive the game run as written: every line of its sh blocks that starts the game
// (build/release/app/keyfall, also behind an environment setting or xvfb-run) with a script, the demo or --help,
// together with the lines of its block that make the script's file, in a folder of the test's own whose
// build/release/app/keyfall is the binary under test. Usage lines (with [OPTIONS] or FILE-style placeholders) and
// the lines of other tools are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kf::test {
namespace {

struct Example {
    int line = 0;              // of the README, where the block starts
    std::vector<std::string> commands;
};

bool StartsTheGame(const std::string& command) {
    static const std::regex game(R"((^|[ |])(xvfb-run( -a)? )?build/release/app/keyfall( |$))");
    return std::regex_search(command, game);
}

bool IsUsage(const std::string& command) {
    // A synopsis: optional parts in brackets, or a placeholder in capitals (FILE, DIR, WxH, N, X,Y,W,H).
    static const std::regex placeholder(R"((\[|\s(FILE|DIR|WxH|N|S|X,Y,W,H|KEY=VALUE,\.\.\.)(\s|$)))");
    return std::regex_search(command, placeholder);
}

// The sh blocks' commands (continued lines joined, comments after the command dropped) that drive the game.
std::vector<Example> GameExamples(const std::filesystem::path& readme) {
    std::ifstream in(readme);
    std::vector<Example> out;
    bool inBlock = false;
    Example block;
    std::string pending;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (!inBlock) {
            if (line == "```sh") {
                inBlock = true;
                block = {n, {}};
            }
            continue;
        }
        if (line == "```") {
            inBlock = false;
            const bool drives = std::any_of(block.commands.begin(), block.commands.end(),
                                            [](const std::string& c) { return StartsTheGame(c) && !IsUsage(c); });
            if (!drives) continue;
            Example kept{block.line, {}};
            for (const auto& c : block.commands) {
                const bool makesAFile = c.rfind("printf ", 0) == 0 && c.find(" > ") != std::string::npos;
                if ((StartsTheGame(c) && !IsUsage(c)) || makesAFile) kept.commands.push_back(c);
            }
            out.push_back(kept);
            continue;
        }
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        line = pending + line;
        pending.clear();
        // A comment after the command: two spaces or more, then '#'.
        static const std::regex comment(R"(\s{2,}#.*$)");
        line = std::regex_replace(line, comment, "");
        if (!line.empty() && line[0] != '#') block.commands.push_back(line);
    }
    return out;
}

TEST(ReadmeExamples, EveryExampleThatDrivesTheGameRunsAsWritten) {
    const auto examples = GameExamples(std::filesystem::path(KF_SOURCE_DIR) / "README.md");
    ASSERT_FALSE(examples.empty()) << "the README's examples were not found";
    int scripts = 0;
    for (const auto& e : examples) {
        for (const auto& c : e.commands) scripts += c.find("--script") != std::string::npos;
    }
    EXPECT_GT(scripts, 0) << "the README's script examples were not found";
    for (const auto& example : examples) {
        TempDir dir;
        std::filesystem::create_directories(dir.path / "build/release/app");
        std::filesystem::create_symlink(std::filesystem::path(KF_BINARY_DIR) / "app/keyfall", dir.path / "build/release/app/keyfall");
        std::string text;
        for (const auto& c : example.commands) text += c + "\n";
        std::ofstream(dir.path / "example.sh") << "set -eo pipefail\n" << text;
        // The player's own environment: progress in the test's folder, SDL's drivers as the example names them.
        const std::string cmd = "cd '" + dir.path.string() + "' && env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER XDG_DATA_HOME='" +
                                dir.path.string() + "/data' bash example.sh 2>&1";
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << "README line " << example.line << ":\n" << text << "--- its output, last part:\n"
                             << output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
    }
}

}  // namespace
}  // namespace kf::test
