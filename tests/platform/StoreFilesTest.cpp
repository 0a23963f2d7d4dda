// Store files the game did not write itself: a table of another shape, values outside the 32-bit range, damaged
// files met twice within a second, and read-only files and folders.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ProgressStore.h"
#include "support/TempDir.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

// Each test's folder, named for this file's tests.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("keyfall-storefiles") {}
};

// A database file made by SQLite directly, as another program (or an older or broken build) would leave it.
void MakeDatabase(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // A fatal assertion returns from the function it stands in, which must therefore be void. It
    // ends this helper only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
    // err stays null when the SQL succeeds, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(db);
}

std::string Contents(const fs::path& file) {
    // Binary mode keeps each byte as it is, since whole database files are compared. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int LinesWith(const test::LogCapture& log, const std::string& part) {
    // Counts lines, not occurrences: a line holding the part twice counts once.
    return static_cast<int>(std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(StoreFiles, ATableOfAnotherShapeIsSetAsideAndNeverThrows) {
    struct Case {
        const char* name;
        const char* sql;
        const char* why;
    };
    const Case cases[] = {
        // SQLite lets a TEXT primary key hold NULL unless it is NOT NULL; the integrity check says "ok".
        {"nullable key", "CREATE TABLE progress(key TEXT PRIMARY KEY, value INTEGER);"
                         "INSERT INTO progress VALUES(NULL, 5), ('KEY_GOLD', 7);", "another shape"},
        {"no primary key", "CREATE TABLE progress(key TEXT NOT NULL, value INTEGER NOT NULL);"
                           "INSERT INTO progress VALUES('KEY_GOLD', 1), ('KEY_GOLD', 2);", "another shape"},
        {"extra column", "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL, note TEXT);", "another shape"},
        {"value as text", "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);", "another shape"},
        {"a view", "CREATE TABLE t(a); CREATE VIEW progress AS SELECT a AS key, a AS value FROM t;", "is a view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path / "progress.db";
        MakeDatabase(file, c.sql);
        // Read before the store opens, because opening it moves the file away.
        const std::string before = Contents(file);
        // The capture must exist before the store, whose constructor writes the messages checked
        // below.
        test::LogCapture log;
        SqliteStore s(file);
        ASSERT_FALSE(s.MovedAside().empty());
        // Compared inside EXPECT_TRUE so that a failure does not print a whole binary file.
        EXPECT_TRUE(Contents(s.MovedAside()) == before) << "set aside as it was";
        EXPECT_TRUE(log.Contains(c.why)) << (log.lines.empty() ? "" : log.lines[0]);
        EXPECT_TRUE(log.Contains("moved aside"));
        EXPECT_NO_THROW(EXPECT_TRUE(s.All().empty()));
        // A fresh store must have taken the old one's place: it is empty, takes a write, and is on
        // disk rather than in memory.
        s.SetInt("KEY_GOLD", 9);
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 9);
        EXPECT_FALSE(s.InMemory());
    }
}

TEST(StoreFiles, ValuesThatAreNotInt32AreClampedTruncatedOrMissingEachSaidOnce) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    // An INTEGER column in SQLite is a preference, not a check, so text, blobs and fractions are
    // stored as given. KEY_WRAPS is 2^32 + 1560: keeping only its low 32 bits would give a
    // believable 1560 instead of the clamped maximum.
    MakeDatabase(file,
                 "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                 "INSERT INTO progress VALUES ('KEY_WRAPS', 4294968856), ('KEY_INT64_MAX', 9223372036854775807),"
                 "('KEY_INT64_MIN', -9223372036854775807 - 1), ('KEY_JUST_ABOVE', 2147483648), ('KEY_REAL', 3.9),"
                 "('KEY_NEGATIVE_REAL', -3.9), ('KEY_HUGE_REAL', 1e300), ('KEY_TEXT', 'lots'), ('KEY_BLOB', x'00ff'),"
                 "('KEY_FINE', 12), ('KEY_EDGE', 2147483647);");
    // Out-of-range numbers go to the nearer limit and fractions are cut toward zero, so -3.9 gives
    // -3 and not -4. Text and blobs read as 0.
    const std::map<std::string, int32_t> expected{
        {"KEY_WRAPS", INT32_MAX},   {"KEY_INT64_MAX", INT32_MAX},   {"KEY_INT64_MIN", INT32_MIN}, {"KEY_JUST_ABOVE", INT32_MAX},
        {"KEY_REAL", 3},            {"KEY_NEGATIVE_REAL", -3},      {"KEY_HUGE_REAL", INT32_MAX}, {"KEY_TEXT", 0},
        {"KEY_BLOB", 0},            {"KEY_FINE", 12},               {"KEY_EDGE", INT32_MAX},
    };
    test::LogCapture log;
    SqliteStore s(file);
    EXPECT_TRUE(s.MovedAside().empty()) << "the file is sound; only its values are odd";
    // Every key is read twice here and once more through All, so a message written at each read
    // would fail the count below.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [key, value] : expected) EXPECT_EQ(s.GetInt(key), value) << key;
    EXPECT_EQ(s.All(), expected);
    for (const auto& [key, value] : expected) {
        // KEY_EDGE is exactly INT32_MAX: it fits, so it is read without a message, while
        // KEY_JUST_ABOVE is one more and gets one.
        const bool odd = key != "KEY_FINE" && key != "KEY_EDGE";
        EXPECT_EQ(LinesWith(log, key + " holds"), odd ? 1 : 0) << key;
    }
    EXPECT_TRUE(log.Contains("KEY_WRAPS holds 4294968856, beyond the 32-bit range; read as 2147483647"));
    EXPECT_TRUE(log.Contains("KEY_TEXT holds a text, not a number; read as a missing key (0)"));
    s.SetInt("KEY_WRAPS", 5);
    EXPECT_EQ(s.GetInt("KEY_WRAPS"), 5) << "a write replaces the odd value";
}

TEST(StoreFiles, DamagedStoresMetWithinOneSecondAreAllKept) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    // Names the clock could give in the next seconds are taken already: none of them may be written over.
    const long long now = static_cast<long long>(std::time(nullptr));
    std::map<fs::path, std::string> earlier;
    // Takes the names for this second and the next two, so a store that relied on the clock alone
    // would hit an existing file.
    for (long long t = now; t <= now + 2; ++t) {
        const fs::path p = file.string() + ".corrupt-" + std::to_string(t);
        earlier[p] = "set aside earlier at " + std::to_string(t);
        std::ofstream(p) << earlier[p];
    }
    std::vector<fs::path> asides;
    for (int i = 0; i < 3; ++i) {
        // The number and the fill byte differ in each round, so a file that was overwritten by a
        // later one would not match its own contents.
        const std::string damaged = "damaged store number " + std::to_string(i) + std::string(3000, static_cast<char>(0xA5 + i));
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the store opens it. It also replaces the fresh database left by the round
        // before.
        std::ofstream(file, std::ios::binary) << damaged;
        test::LogCapture log;
        SqliteStore s(file);
        ASSERT_FALSE(s.MovedAside().empty()) << i;
        EXPECT_TRUE(Contents(s.MovedAside()) == damaged) << s.MovedAside();
        EXPECT_TRUE(log.Contains(s.MovedAside().string()));
        asides.push_back(s.MovedAside());
    }
    for (const auto& [p, text] : earlier) EXPECT_EQ(Contents(p), text) << p;
    // std::unique only finds equal neighbours, so the names are sorted first.
    std::sort(asides.begin(), asides.end());
    EXPECT_EQ(std::unique(asides.begin(), asides.end()), asides.end()) << "three damaged stores, three names";
}

// Runs `body` as a user that file permissions apply to: root passes every permission check, so as root it runs in
// a child process that has given up root.
void AsUnprivilegedUser(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Exit code 3 tells a failed switch apart from failed expectations, which give 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        body();
        // The child's failures are recorded in its own copy of the test state, so the exit code is
        // what carries them to the parent. _exit ends the child here, before it can go on to run
        // the remaining tests.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its messages are above)";
}

void Chmod(const fs::path& p, mode_t mode) { ASSERT_EQ(chmod(p.c_str(), mode), 0) << p; }

// SQLite keeps these two files beside a database in write-ahead mode.
bool SideFilesLeft(const fs::path& file) {
    return fs::exists(file.string() + "-shm") || fs::exists(file.string() + "-wal");
}

// A store with progress in it, closed.
void WriteProgress(const fs::path& file) {
    // The store closes when the function returns, so callers change permissions on a file that is
    // no longer open.
    SqliteStore s(file);
    ASSERT_FALSE(s.ReadOnly());
    s.SetInt("KEY_GOLD", 77);
    s.SetInt("KEY_LEVEL3", 1);
}

// Opens the read-only store: the progress shows, one log line says changes are not saved, and changes last for
// this run only (nothing reaches the file).
void ExpectReadOnlyRun(const fs::path& file) {
    const std::string before = Contents(file);
    {
        // The inner block closes the store before the file is compared, so a write made while
        // closing would be noticed too.
        test::LogCapture log;
        SqliteStore s(file);
        EXPECT_TRUE(s.ReadOnly());
        EXPECT_TRUE(s.MovedAside().empty());
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 77);
        EXPECT_EQ(s.All(), (std::map<std::string, int32_t>{{"KEY_GOLD", 77}, {"KEY_LEVEL3", 1}}));
        s.SetInt("KEY_GOLD", 5);
        {
            // Writes inside a batch must take the same route as single ones: kept for the run,
            // with no error and no second message.
            ProgressStore::Batch batch(s);
            s.SetInt("KEY_GEM", 2);
        }
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 5) << "the run goes on with its changes";
        EXPECT_EQ(s.GetInt("KEY_GEM"), 2);
        // Exactly one line in all: opening, two reads and two writes may add nothing else.
        ASSERT_EQ(log.lines.size(), 1u) << "said once, not at every write";
        EXPECT_TRUE(log.Contains("cannot be written")) << log.lines[0];
        EXPECT_TRUE(log.Contains("will not be saved")) << log.lines[0];
    }
    EXPECT_TRUE(Contents(file) == before) << "the file is untouched";
}

// Once writable again, the store takes writes and keeps them.
void ExpectWritableAgain(const fs::path& file) {
    {
        SqliteStore s(file);
        EXPECT_FALSE(s.ReadOnly());
        // Still 77, not the 5 set during the read-only run.
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 77);
        s.SetInt("KEY_GOLD", 6);
    }
    // A second store on the same file shows that 6 was really saved and not just remembered by the
    // first.
    SqliteStore s(file);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 6);
}

TEST(StoreFiles, AReadOnlyFileShowsItsProgressAndWorksAgainOnceWritable) {
    AsUnprivilegedUser([] {
        // Made inside the body, so the folder belongs to the user the body runs as, who may then
        // change its permissions.
        TempDir dir;
        const auto file = dir.path / "progress.db";
        WriteProgress(file);
        Chmod(file, 0444);
        ExpectReadOnlyRun(file);
        EXPECT_FALSE(SideFilesLeft(file)) << "nothing left beside it that would keep it read-only later";
        Chmod(file, 0644);
        ExpectWritableAgain(file);
    });
}

TEST(StoreFiles, AStoreInAReadOnlyFolderShowsItsProgressAndWorksAgainOnceWritable) {
    AsUnprivilegedUser([] {
        TempDir dir;
        const auto folder = dir.path / "keyfall";
        const auto file = folder / "progress.db";
        // Nothing here creates the subfolder; opening the store does.
        WriteProgress(file);
        // The file itself stays writable, but nothing can be created in its folder, so SQLite
        // cannot add its side files there.
        Chmod(folder, 0555);
        ExpectReadOnlyRun(file);
        Chmod(folder, 0755);
        ExpectWritableAgain(file);
    });
}

TEST(StoreFiles, AReadOnlySharedMemoryFileLeftBesideAWritableStoreDoesNotKeepItReadOnly) {
    AsUnprivilegedUser([] {
        TempDir dir;
        const auto file = dir.path / "progress.db";
        WriteProgress(file);
        // A reader of the read-only file leaves SQLite's side files with the file's own permissions.
        Chmod(file, 0444);
        sqlite3* db = nullptr;
        // Asked for read and write, SQLite falls back to reading alone when the file is
        // write-protected, and still returns SQLITE_OK.
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Opening alone does not touch the file; the first query does, and that makes the side
        // files appear.
        ASSERT_EQ(sqlite3_exec(db, "SELECT * FROM progress", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // These two checks guard the setup: without a read-only file left behind, the rest would
        // pass and prove nothing.
        ASSERT_TRUE(fs::exists(file.string() + "-shm"));
        ASSERT_NE(access((file.string() + "-shm").c_str(), W_OK), 0) << "the shared-memory file is read-only";
        // Only the database becomes writable again; the shared-memory file keeps its read-only
        // mode, and the store must cope with it.
        Chmod(file, 0644);
        ExpectWritableAgain(file);
    });
}

}  // namespace
}  // namespace kf
