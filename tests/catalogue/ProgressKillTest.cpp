// Each progress rule that writes several keys, killed right before each of its store writes in turn: a child process
// runs the rule on the real store file, and the file it leaves must hold the whole state before the rule or the
// whole state after it, never a mix (above all, never a migration that lost the unlocked levels).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "catalogue/DataManager.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "support/CatalogueTestKit.h"

#include "support/TempDir.h"

namespace kf {
namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, int32_t>;

// Each test's folder, named for this file's tests.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("keyfall-kill") {}
};

struct Rule {
    const char* name;
    State before;                          // the store the player had
    State after;                           // the whole store once the rule ran
    void (*run)(DataManager&);             // the rule, after the manager's creation; null: the creation is the rule
    std::optional<State> afterNextStart;   // what a normal start (creation and catalogue load) then leaves
};

void PrintTo(const Rule& rule, std::ostream* os) { *os << rule.name; }

std::string Describe(const SqliteStore::Write& w) {
    switch (w.kind) {
        case SqliteStore::Write::Kind::Set: return std::string(w.key) + "=" + std::to_string(w.value);
        case SqliteStore::Write::Kind::DeleteAll: return "delete all";
        case SqliteStore::Write::Kind::Commit: return "commit";
    }
    return "?";
}

std::string Dump(const State& s) {
    std::string out = "{";
    for (const auto& [k, v] : s) out += " " + k + "=" + std::to_string(v);
    return out + " }";
}

void Seed(const fs::path& file, const State& state) {
    SqliteStore store(file);
    for (const auto& [k, v] : state) store.SetInt(k, v);
}

struct ChildRun {
    std::vector<std::string> writes;   // the writes the child started, in order, up to the kill
    bool killed = false;               // died of SIGKILL (the kill point, or its own kill once the rule returned)
    std::string how;                   // how it ended otherwise
};

// Runs the rule in a child process on `file`, killing it right before its store write `killAt` (1-based). With
// killAt 0 the rule runs to its end and the child then kills itself with the store still open, as a power cut would.
ChildRun RunInChild(const fs::path& file, const Rule& rule, int killAt) {
    ChildRun result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.how = "no pipe";
        return result;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        result.how = "no fork";
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        Log::SetEcho(false);
        SqliteStore store(file);
        int writes = 0;
        bool armed = false;
        store.beforeWrite = [&](const SqliteStore::Write& w) {
            if (!armed) return;
            if (++writes == killAt) raise(SIGKILL);
            const std::string line = Describe(w) + "\n";
            if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
        };
        test::CatalogueGame game(&store);
        if (!rule.run) {
            armed = true;
            game.Create();
        } else {
            DataManager& dm = game.Create();
            armed = true;
            rule.run(dm);
        }
        raise(SIGKILL);
        _exit(4);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got > 0) text.append(buf, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!result.killed)
        result.how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                         : "exit " + std::to_string(WEXITSTATUS(status));
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.writes.push_back(text.substr(start, end - start));
    return result;
}

State Reopen(const fs::path& file) {
    SqliteStore store(file);
    EXPECT_TRUE(store.MovedAside().empty()) << "the killed file opens as it is";
    return store.All();
}

State With(State s, const State& changes) {
    for (const auto& [k, v] : changes) s[k] = v;
    return s;
}

const State kCurrent{{"KEY_OPENGAME", 301}, {"KEY_RATE", 301}};

const State kOlderVersion{
    {"KEY_OPENGAME", 300}, {"KEY_LEVEL5", 1}, {"KEY_LEVEL7", 1}, {"KEY_GOLD", 500}, {"KEY_LEVEL_FAV5", 1},
    {"KEY_LEVEL_HIGHTSCORE5", 420}, {"KEY_ITEM3", 1}, {"KEY_ITEM_SELECTED", 3}, {"KEY_RATE", 301}, {"KEY_RATE_SHOW", 6},
};
const State kMigrated{
    {"KEY_OPENGAME", 301}, {"KEY_LEVEL5", 1}, {"KEY_LEVEL7", 1}, {"KEY_ITEM0", 1}, {"KEY_ITEM_SELECTED", 0},
    {"KEY_RATE", 301}, {"KEY_RATE_COUNT", 0}, {"KEY_RATE_SHOW", 0},
};

const Rule kRules[] = {
    {"Migration", kOlderVersion, kMigrated, nullptr,
     With(kMigrated, {{"KEY_LEVEL0", 1}, {"KEY_LEVEL1", 1}, {"KEY_LEVEL_SELECTED", 0}})},
    {"RateVersion", With(kCurrent, {{"KEY_RATE", 200}, {"KEY_RATE_SHOW", 8}, {"KEY_RATE_COUNT", 5}, {"KEY_GOLD", 70}}),
     With(kCurrent, {{"KEY_RATE_SHOW", 0}, {"KEY_RATE_COUNT", 0}, {"KEY_GOLD", 70}}), nullptr, std::nullopt},
    {"EndGame", With(kCurrent, {{"KEY_LEVEL_HIGHTSCORE4", 100}, {"KEY_LEVEL_STAR4", 3}}),
     With(kCurrent, {{"KEY_LEVEL_HIGHTSCORE4", 150}, {"KEY_LEVEL_STAR4", 5}}),
     [](DataManager& dm) {
         dm.idLevelSelected = 4;
         dm.isModeOriginal = false;
         dm.SetLevel_EndGame(150, 2);
     },
     std::nullopt},
    {"RatePrompt", With(kCurrent, {{"KEY_RATE_COUNT", 4}, {"KEY_RATE_SHOW", 4}}),
     With(kCurrent, {{"KEY_RATE_COUNT", 0}, {"KEY_RATE_SHOW", 6}}), [](DataManager& dm) { dm.CheckShowRate(); },
     std::nullopt},
    {"SetItem", With(kCurrent, {{"KEY_ITEM2", 1}, {"KEY_ITEM_SELECTED", 2}}),
     With(kCurrent, {{"KEY_ITEM2", 1}, {"KEY_ITEM3", 1}, {"KEY_ITEM_SELECTED", 3}}), [](DataManager& dm) { dm.SetItem(3); },
     std::nullopt},
};

class ProgressKill : public ::testing::TestWithParam<Rule> {};

TEST_P(ProgressKill, EveryKillPointLeavesTheWholeOldOrTheWholeNewStore) {
    const Rule& rule = GetParam();
    TempDir dir;

    // An un-killed run: its writes are the kill points, and what it leaves is the new state.
    const fs::path whole = dir.path / "whole.db";
    Seed(whole, rule.before);
    const ChildRun full = RunInChild(whole, rule, 0);
    ASSERT_TRUE(full.killed) << full.how;
    ASSERT_EQ(Reopen(whole), rule.after) << "the rule itself";
    const int points = static_cast<int>(full.writes.size());
    ASSERT_GE(points, 2) << "a rule of several writes";

    std::string report = std::string(rule.name) + ": " + std::to_string(points) + " kill points";
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE("kill point " + std::to_string(k) + ", before " + full.writes[k - 1]);
        const fs::path file = dir.path / ("kill" + std::to_string(k) + ".db");
        Seed(file, rule.before);
        const ChildRun run = RunInChild(file, rule, k);
        ASSERT_TRUE(run.killed) << run.how;
        EXPECT_EQ(run.writes.size(), static_cast<size_t>(k - 1)) << "the same writes as the un-killed run";
        const State left = Reopen(file);
        const bool old = left == rule.before, now = left == rule.after;
        EXPECT_TRUE(old || now) << "a mix: " << Dump(left);
        report += "\n  " + std::to_string(k) + ". before " + full.writes[k - 1] + ": " +
                  (old ? "old state" : now ? "new state" : "MIXED " + Dump(left));
        if (rule.afterNextStart) {
            SqliteStore store(file);
            test::CatalogueGame game(&store);
            game.Start();
            EXPECT_EQ(store.All(), *rule.afterNextStart) << "the next start finishes the migration";
        }
    }
    report += "\n  killed once the rule returned: new state";
    std::printf("%s\n", report.c_str());
}

INSTANTIATE_TEST_SUITE_P(Rules, ProgressKill, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kf
