// The desktop's opener: an allowed address reaches xdg-open as one argument, and the opener, once ended, is waited
// for while the game runs (no finished child left behind).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/SdlAppServices.h"
#include "support/TempDir.h"

namespace kf::test {
namespace {

// This process's children that ended and were not waited for.
std::vector<std::string> ZombieChildren() {
    std::vector<std::string> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (std::string pid; children >> pid;) {
            std::ifstream stat("/proc/" + pid + "/stat");
            const std::string line{std::istreambuf_iterator<char>(stat), {}};
            const auto close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') out.push_back(pid);
        }
    }
    return out;
}

TEST(SdlAppServices, AnAddressGoesToTheOpenerAsOneArgumentAndTheEndedOpenerIsWaitedFor) {
    TempDir dir;
    const auto seen = dir.path / "seen.txt";
    const auto opener = dir.path / "xdg-open";
    // A stand-in opener: writes each argument on a line of its own, and ends at once.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << seen.string() << "'; done\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);

    SdlAppServices app;
    const std::string url = "https://example.invalid/page?x=1;echo${IFS}hi&y='$(id)'";
    EXPECT_TRUE(app.OpenURL(url));
    EXPECT_TRUE(app.OpenURL("market://details?id=com.example.game"));
    setenv("PATH", oldPath.c_str(), 1);

    std::string lines;
    for (int i = 0; i < 250; ++i) {
        std::ifstream in(seen);
        lines.assign(std::istreambuf_iterator<char>(in), {});
        if (std::count(lines.begin(), lines.end(), '\n') >= 2 && ZombieChildren().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(lines.find(url + "\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("market://details?id=com.example.game\n"), std::string::npos) << lines;
    EXPECT_TRUE(ZombieChildren().empty()) << "an ended opener is left unwaited for while the game runs";
}

}  // namespace
}  // namespace kf::test
