// The store when the device gets in the way: a full disk at start-up and at a write, a header that marks the file
// read-only for this SQLite, an empty file, a damaged index with every row still readable, and the default folder.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ProgressStore.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, int32_t>;
using Problem = ProgressStore::SaveProblem;

struct TempDir : test::TempDir {
    TempDir() : test::TempDir("keyfall-trouble") {}
};

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool AnySetAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) return true;
    return false;
}

const State kProgress{{"KEY_GOLD", 640}, {"KEY_LEVEL3", 1}, {"KEY_LEVEL_HIGHTSCORE3", 665}, {"KEY_LEVEL_STAR3", 3}};

void Write(const fs::path& file, const State& state) {
    SqliteStore s(file);
    ASSERT_FALSE(s.InMemory());
    for (const auto& [k, v] : state) s.SetInt(k, v);
}

// The last write stays in the journal, not yet in the file: the game was killed after it.
void WriteAndGetKilled(const fs::path& file, const State& state) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteStore s(file);
        for (const auto& [k, v] : state) s.SetInt(k, v);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u) << "the writes are in the journal";
}

struct FullAtStart {
    const char* name;
    void (*write)(const fs::path&, const State&);
};

void PrintTo(const FullAtStart& c, std::ostream* os) { *os << c.name; }

class StoreFullAtStart : public ::testing::TestWithParam<FullAtStart> {};

// A phone with a few KiB free: SQLite cannot even size its shared-memory file, and the check answers "disk I/O
// error". That proves nothing about the file, which shows its progress and is saved to once there is room.
TEST_P(StoreFullAtStart, ShowsTheProgressSetsNothingAsideAndSavesOnceThereIsRoom) {
    test::FullDisk disk;
    TempDir dir;
    const auto file = dir.path / "progress.db";
    GetParam().write(file, kProgress);
    const std::string before = Contents(file);
    test::FullDisk::Fill();
    {
        test::LogCapture log;
        SqliteStore s(file);
        EXPECT_GT(test::FullDisk::refused, 0) << "the disk was full for SQLite";
        EXPECT_TRUE(s.MovedAside().empty());
        EXPECT_FALSE(AnySetAside(dir.path));
        EXPECT_EQ(s.All(), kProgress);
        EXPECT_EQ(s.Problem(), Problem::StorageFull);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.Contains(file.string()) && log.Contains("cannot be written")) << log.lines[0];

        // A new best while the disk is still full: kept for the run, said no more.
        {
            ProgressStore::Batch batch(s);
            s.SetInt("KEY_LEVEL_HIGHTSCORE3", 700);
            s.SetInt("KEY_LEVEL_STAR3", 4);
        }
        EXPECT_EQ(s.GetInt("KEY_LEVEL_HIGHTSCORE3"), 700);
        EXPECT_EQ(s.Problem(), Problem::StorageFull);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(Contents(file) == before) << "nothing reached the file";

        test::FullDisk::Free();
        s.SetInt("KEY_GOLD", 650);
        EXPECT_EQ(s.Problem(), Problem::None);
        EXPECT_FALSE(s.InMemory());
        EXPECT_TRUE(log.Contains("takes writes again"));
    }
    SqliteStore again(file);
    EXPECT_EQ(again.Problem(), Problem::None);
    EXPECT_EQ(again.All(), (State{{"KEY_GOLD", 650}, {"KEY_LEVEL3", 1}, {"KEY_LEVEL_HIGHTSCORE3", 700}, {"KEY_LEVEL_STAR3", 4}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreFullAtStart,
                         ::testing::Values(FullAtStart{"ClosedAsUsual", Write}, FullAtStart{"KilledWithWritesInTheJournal", WriteAndGetKilled}),
                         [](const ::testing::TestParamInfo<FullAtStart>& info) { return std::string(info.param.name); });

// When the disk fills up during the run, a failed batch (the end of a game) is kept whole in memory and saved at the
// next commit point once there is room: the next write, the next batch, or the store's closing at exit.
struct SavedAt {
    const char* name;
    void (*commit)(std::unique_ptr<SqliteStore>&);
};

void PrintTo(const SavedAt& c, std::ostream* os) { *os << c.name; }

class StoreFullDuringRun : public ::testing::TestWithParam<SavedAt> {};

TEST_P(StoreFullDuringRun, KeepsTheGamesResultsAndSavesThemAtTheNextCommitPoint) {
    test::FullDisk disk;
    TempDir dir;
    const auto file = dir.path / "progress.db";
    auto s = std::make_unique<SqliteStore>(file);
    for (const auto& [k, v] : kProgress) s->SetInt(k, v);
    test::LogCapture log;
    test::FullDisk::Fill();
    {
        ProgressStore::Batch batch(*s);
        s->SetInt("KEY_LEVEL_HIGHTSCORE3", 900);
        s->SetInt("KEY_LEVEL_STAR3", 5);
    }
    EXPECT_GT(test::FullDisk::refused, 0);
    EXPECT_EQ(s->Problem(), Problem::StorageFull);
    EXPECT_EQ(s->GetInt("KEY_LEVEL_HIGHTSCORE3"), 900) << "the new best shows in the same run";
    EXPECT_EQ(s->GetInt("KEY_LEVEL_STAR3"), 5);
    s->SetInt("KEY_GOLD", 700);   // still full: a commit point that cannot save
    EXPECT_EQ(s->Problem(), Problem::StorageFull);
    ASSERT_EQ(log.lines.size(), 1u) << "said once";
    EXPECT_TRUE(log.Contains("storage is full")) << log.lines[0];
    {
        SqliteStore observer(file);
        EXPECT_EQ(observer.GetInt("KEY_LEVEL_HIGHTSCORE3"), 665) << "nothing of it on the file yet";
    }

    test::FullDisk::Free();
    GetParam().commit(s);
    if (s) {
        EXPECT_EQ(s->Problem(), Problem::None);
    }
    s.reset();
    SqliteStore again(file);
    State expected{{"KEY_GOLD", 700}, {"KEY_LEVEL3", 1}, {"KEY_LEVEL_HIGHTSCORE3", 900}, {"KEY_LEVEL_STAR3", 5}};
    if (std::string(GetParam().name) != "AtExit") expected["KEY_GEM"] = 1;
    EXPECT_EQ(again.All(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreFullDuringRun,
                         ::testing::Values(SavedAt{"AtTheNextWrite", [](std::unique_ptr<SqliteStore>& s) { s->SetInt("KEY_GEM", 1); }},
                                           SavedAt{"AtTheNextBatch",
                                                   [](std::unique_ptr<SqliteStore>& s) {
                                                       ProgressStore::Batch batch(*s);
                                                       s->SetInt("KEY_GEM", 1);
                                                   }},
                                           SavedAt{"AtExit", [](std::unique_ptr<SqliteStore>& s) { s.reset(); }}),
                         [](const ::testing::TestParamInfo<SavedAt>& info) { return std::string(info.param.name); });

// Byte 18 of the header, the write version: 3 is newer than this SQLite writes, so it only reads such a file.
TEST(StoreTrouble, AHeaderMarkedReadOnlyIsReadLikeAReadOnlyFileAndKeepsTheRunsChanges) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    Write(file, kProgress);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(18);
        f.put(3);
    }
    const std::string before = Contents(file);
    test::LogCapture log;
    SqliteStore s(file);
    EXPECT_TRUE(s.MovedAside().empty());
    EXPECT_EQ(s.Problem(), Problem::ReadOnly);
    EXPECT_EQ(s.All(), kProgress);
    {
        ProgressStore::Batch batch(s);
        s.SetInt("KEY_LEVEL_HIGHTSCORE3", 665 * 2);
        s.SetInt("KEY_LEVEL_STAR3", 6);
    }
    s.SetInt("KEY_GOLD", 1);
    EXPECT_EQ(s.GetInt("KEY_LEVEL_HIGHTSCORE3"), 1330) << "the run's new best shows";
    EXPECT_EQ(s.GetInt("KEY_LEVEL_STAR3"), 6);
    ASSERT_EQ(log.lines.size(), 1u) << "one line, not one for each write";
    EXPECT_TRUE(log.Contains("cannot be written")) << log.lines[0];
    EXPECT_TRUE(Contents(file) == before);
}

TEST(StoreTrouble, AnEmptyFileStartsFreshWithALogLine) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    std::ofstream(file).close();
    test::LogCapture log;
    {
        SqliteStore s(file);
        EXPECT_TRUE(s.All().empty());
        EXPECT_EQ(s.Problem(), Problem::None);
        s.SetInt("KEY_GOLD", 3);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains(file.string()) && log.Contains("empty file")) << log.lines[0];
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_GOLD"), 3);
}

// A store whose key index lost entries while every row is still in the table, as a copy taken while the game wrote
// can be: it fails the integrity check, and each of its rows comes back in the fresh store.
TEST(StoreTrouble, ADamagedIndexIsSetAsideWithEveryRowKept) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    State rows = kProgress;
    for (int i = 0; i < 40; ++i) rows["KEY_LEVEL_FAV" + std::to_string(i)] = i % 2;
    Write(file, rows);
    {
        // The index of the keys and the index of a table with one row trade their pages.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        int progressIndex = 0, otherIndex = 0;
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE other(k TEXT PRIMARY KEY); INSERT INTO other VALUES('x');",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        auto rootOf = [db](const char* name) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            const int page = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
            sqlite3_finalize(st);
            return page;
        };
        progressIndex = rootOf("sqlite_autoindex_progress_1");
        otherIndex = rootOf("sqlite_autoindex_other_1");
        ASSERT_GT(progressIndex, 0);
        ASSERT_GT(otherIndex, 0);
        const std::string swap = "PRAGMA writable_schema=ON;"
                                 "UPDATE sqlite_master SET rootpage = " + std::to_string(otherIndex) +
                                 " WHERE name = 'sqlite_autoindex_progress_1';"
                                 "UPDATE sqlite_master SET rootpage = " + std::to_string(progressIndex) +
                                 " WHERE name = 'sqlite_autoindex_other_1';";
        ASSERT_EQ(sqlite3_exec(db, swap.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    test::LogCapture log;
    SqliteStore s(file);
    ASSERT_FALSE(s.MovedAside().empty()) << "the check finds the index short of rows";
    EXPECT_TRUE(fs::exists(s.MovedAside())) << "the damaged file stays beside the fresh one";
    EXPECT_EQ(s.All(), rows) << "every row came back";
    EXPECT_EQ(s.RowsKept(), static_cast<int>(rows.size()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains(std::to_string(rows.size()) + " rows that could still be read kept in a fresh store")) << log.lines[0];
    s.SetInt("KEY_GOLD", 1);
    EXPECT_EQ(SqliteStore(file).GetInt("KEY_LEVEL_FAV39"), 1) << "the fresh store is a sound file";
}

TEST(StoreTrouble, TheDefaultFolderTakesOnlyAnAbsoluteXdgDataHome) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/player", 1);
    struct Case {
        const char* xdg;
        const char* file;
    };
    for (const Case& c : {Case{"/data/share", "/data/share/keyfall/progress.db"},
                          Case{"relative/share", "/home/player/.local/share/keyfall/progress.db"},
                          Case{"", "/home/player/.local/share/keyfall/progress.db"}}) {
        setenv("XDG_DATA_HOME", c.xdg, 1);
        EXPECT_EQ(SqliteStore::DefaultFile(), fs::path(c.file)) << "XDG_DATA_HOME=" << c.xdg;
    }
    if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
}  // namespace kf
