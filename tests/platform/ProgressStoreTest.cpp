// The SQLite progress store: durability across reopen and a killed process, and damaged files moved aside.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProgressStore.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/keyfall-store-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(ProgressStore, ValuesSurviveReopenAndMissingReadsZero) {
    TempDir dir;
    const auto file = dir.path / "nested" / "progress.db";
    {
        SqliteStore s(file);
        EXPECT_FALSE(s.InMemory());
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 0);
        s.SetInt("KEY_GOLD", 500);
        s.SetInt("KEY_LEVEL12", 1);
        s.SetInt("KEY_LEVEL12", -7);
        s.SetInt("KEY_MAX", INT32_MAX);
        s.SetInt("KEY_MIN", INT32_MIN);
        s.SetInt("it's \"quoted\"; DROP TABLE progress;--", 3);
    }
    SqliteStore s(file);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 500);
    EXPECT_EQ(s.GetInt("KEY_LEVEL12"), -7);
    EXPECT_EQ(s.GetInt("KEY_MAX"), INT32_MAX);
    EXPECT_EQ(s.GetInt("KEY_MIN"), INT32_MIN);
    EXPECT_EQ(s.GetInt("it's \"quoted\"; DROP TABLE progress;--"), 3);
    EXPECT_EQ(s.All().size(), 5u);
    s.DeleteAll();
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 0);
    EXPECT_TRUE(s.All().empty());
}

TEST(ProgressStore, KilledMidBurstKeepsEveryCompletedWrite) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        SqliteStore s(file);
        for (int i = 0;; ++i) {
            s.SetInt("KEY_BURST" + std::to_string(i), i + 1);
            // Reported only after SetInt returned: every reported write must survive the kill.
            if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(pipefd[1]);
    int last = -1, got = 0;
    while (got < 300 && read(pipefd[0], &last, sizeof last) == sizeof last) ++got;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Drain what the child reported before it died.
    int more;
    while (read(pipefd[0], &more, sizeof more) == sizeof more) last = more;
    close(pipefd[0]);
    ASSERT_GE(last, 299);

    SqliteStore s(file);
    EXPECT_TRUE(s.MovedAside().empty());
    for (int i = 0; i <= last; ++i) ASSERT_EQ(s.GetInt("KEY_BURST" + std::to_string(i)), i + 1) << "write " << i;
}

TEST(ProgressStore, DamagedFileIsMovedAsideNeverDeleted) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    {
        std::ofstream out(file, std::ios::binary);
        out << "this is not a database, just some bytes the player's disk got wrong";
        for (int i = 0; i < 2000; ++i) out << static_cast<char>(i * 37);
    }
    const auto size = fs::file_size(file);
    test::LogCapture log;
    SqliteStore s(file);
    ASSERT_FALSE(s.MovedAside().empty());
    EXPECT_TRUE(fs::exists(s.MovedAside()));
    EXPECT_EQ(fs::file_size(s.MovedAside()), size) << "the damaged file is kept as it was";
    EXPECT_TRUE(log.Contains(file.string())) << "the log line names the file";
    EXPECT_TRUE(log.Contains("moved aside"));
    EXPECT_FALSE(s.InMemory());
    s.SetInt("KEY_GOLD", 9);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 9);
}

TEST(ProgressStore, CorruptPageInsideARealDatabaseIsCaughtByTheIntegrityCheck) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    {
        SqliteStore s(file);
        for (int i = 0; i < 3000; ++i) s.SetInt("KEY_LEVEL_HIGHTSCORE" + std::to_string(i), i);
    }
    {
        // Checkpointed into the main file at close; scribble over a page in the middle of the b-tree.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 3 + 100);
        for (int i = 0; i < 600; ++i) f.put(static_cast<char>(0xA5));
    }
    test::LogCapture log;
    SqliteStore s(file);
    EXPECT_FALSE(s.MovedAside().empty());
    EXPECT_EQ(s.GetInt("KEY_LEVEL_HIGHTSCORE5"), 0) << "a fresh store";
}

}  // namespace
}  // namespace kf
