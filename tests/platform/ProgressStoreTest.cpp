// The progress store: durability across reopen and a killed process, batches that land whole or not at all (also when
// SQLite cannot commit them), the write hook, and damaged files moved aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "platform/ProgressStore.h"
#include "support/TempDir.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

// Each test's folder, named for this file's tests.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("keyfall-store") {}
};

TEST(ProgressStore, ValuesSurviveReopenAndMissingReadsZero) {
    TempDir dir;
    // The test does not make the nested folder itself; the store has to cope with its absence.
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
        // A key must reach SQLite as data. Pasted into the statement text, its quotes would break
        // the statement or let the rest run as SQL.
        s.SetInt("it's \"quoted\"; DROP TABLE progress;--", 3);
    }
    SqliteStore s(file);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 500);
    EXPECT_EQ(s.GetInt("KEY_LEVEL12"), -7);
    EXPECT_EQ(s.GetInt("KEY_MAX"), INT32_MAX);
    EXPECT_EQ(s.GetInt("KEY_MIN"), INT32_MIN);
    EXPECT_EQ(s.GetInt("it's \"quoted\"; DROP TABLE progress;--"), 3);
    // Six writes but five keys: the second KEY_LEVEL12 replaced the first, and reading a missing
    // key added no row.
    EXPECT_EQ(s.All().size(), 5u);
    s.DeleteAll();
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 0);
    EXPECT_TRUE(s.All().empty());
}

// A forked child writes without end and reports the index of each finished write through a pipe.
// The parent kills it after 300 reports, then reopens the file and looks for every write reported.
TEST(ProgressStore, KilledMidBurstKeepsEveryCompletedWrite) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With its own copy of the read end open, the child would never notice that the parent had
        // gone, and its endless loop would go on.
        close(pipefd[0]);
        SqliteStore s(file);
        for (int i = 0;; ++i) {
            s.SetInt("KEY_BURST" + std::to_string(i), i + 1);
            // Reported only after SetInt returned: every reported write must survive the kill.
            if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // The parent's copy of the write end must go, or the draining loop below would wait for ever
    // instead of reaching the end of the pipe.
    close(pipefd[1]);
    int last = -1, got = 0;
    while (got < 300 && read(pipefd[0], &last, sizeof last) == sizeof last) ++got;
    kill(child, SIGKILL);
    int status = 0;
    // After this the child is surely gone, so the pipe gets no more reports and the file has no
    // other writer.
    waitpid(child, &status, 0);
    // Drain what the child reported before it died.
    int more;
    while (read(pipefd[0], &more, sizeof more) == sizeof more) last = more;
    close(pipefd[0]);
    // 300 reports carry the indices 0 to 299. A child that failed early is caught here.
    ASSERT_GE(last, 299);

    SqliteStore s(file);
    EXPECT_TRUE(s.MovedAside().empty());
    // The child may have finished one more write without reporting it, so nothing is claimed about
    // indices past the last.
    for (int i = 0; i <= last; ++i) ASSERT_EQ(s.GetInt("KEY_BURST" + std::to_string(i)), i + 1) << "write " << i;
}

// SQLite's own file layer with the flushes to disk counted: the default one, wrapped.
struct SyncCounter {
    // The default layer found at construction, to which the work is passed on. The members are
    // static because SQLite calls plain function pointers, which carry no object of this type.
    static inline sqlite3_vfs* real = nullptr;
    static inline int syncs = 0;
    static inline sqlite3_vfs vfs{};
    // One table shared by all wrapped files, filled again at each open.
    static inline sqlite3_io_methods methods{};
    static inline const sqlite3_io_methods* realMethods = nullptr;
    struct File {
        sqlite3_file base;   // first: SQLite sees a File as its own sqlite3_file
        // The real layer's own file object, allocated in Open and freed when the file is closed or
        // fails to open.
        sqlite3_file* inner;
    };
    // Called by SQLite with room for one File already allocated. It opens the real file into
    // inner, then hands SQLite a method table whose calls unwrap the File and go on to the real
    // methods.
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        // The real layer keeps its own state behind the base struct, so it needs the size it asks
        // for, not that of sqlite3_file.
        file->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
        if (rc != SQLITE_OK || !file->inner->pMethods) {
            sqlite3_free(file->inner);
            // A null table tells SQLite that there is nothing to close, so xClose will not run on
            // the freed inner file.
            file->base.pMethods = nullptr;
            return rc;
        }
        realMethods = file->inner->pMethods;
        // The copy also brings the version number, from which SQLite knows whether the shared
        // memory and fetch methods may be called at all.
        methods = *realMethods;
        methods.xClose = [](sqlite3_file* g) {
            auto* h = reinterpret_cast<File*>(g);
            const int r = h->inner->pMethods->xClose(h->inner);
            // Freed only after the real close has finished with it; the result is kept aside to be
            // returned.
            sqlite3_free(h->inner);
            return r;
        };
        methods.xSync = [](sqlite3_file* g, int flags) {
            // Counts flushes of whichever file they are for, the database or its journal.
            ++syncs;
            auto* h = reinterpret_cast<File*>(g);
            return h->inner->pMethods->xSync(h->inner, flags);
        };
// Makes a lambda without captures, which converts to the plain function pointer of the field; the
// further arguments take their types from that field. Each method must swap the File for its inner
// file, since the real layer would otherwise read the wrapper as its own struct.
#define KF_FORWARD(name, ...) [](sqlite3_file* g, auto... a) { auto* h = reinterpret_cast<File*>(g); return h->inner->pMethods->name(h->inner, a...); }
        methods.xRead = KF_FORWARD(xRead);
        methods.xWrite = KF_FORWARD(xWrite);
        methods.xTruncate = KF_FORWARD(xTruncate);
        methods.xFileSize = KF_FORWARD(xFileSize);
        methods.xLock = KF_FORWARD(xLock);
        methods.xUnlock = KF_FORWARD(xUnlock);
        methods.xCheckReservedLock = KF_FORWARD(xCheckReservedLock);
        methods.xFileControl = KF_FORWARD(xFileControl);
        methods.xSectorSize = KF_FORWARD(xSectorSize);
        methods.xDeviceCharacteristics = KF_FORWARD(xDeviceCharacteristics);
        methods.xShmMap = KF_FORWARD(xShmMap);
        methods.xShmLock = KF_FORWARD(xShmLock);
        methods.xShmBarrier = [](sqlite3_file* g) { auto* h = reinterpret_cast<File*>(g); h->inner->pMethods->xShmBarrier(h->inner); };
        methods.xShmUnmap = KF_FORWARD(xShmUnmap);
        methods.xFetch = KF_FORWARD(xFetch);
        methods.xUnfetch = KF_FORWARD(xUnfetch);
#undef KF_FORWARD
        file->base.pMethods = &methods;
        return rc;
    }
    // Made SQLite's default for the test's lifetime.
    SyncCounter() {
        // Must come before the wrapper is registered: looked up afterwards, the default would be
        // the wrapper itself and Open would call itself without end.
        real = sqlite3_vfs_find(nullptr);
        // What is not replaced below, such as deleting files or telling the time, stays as the
        // real layer has it.
        vfs = *real;
        vfs.zName = "kf-sync-counter";
        // SQLite allocates this many bytes for each file it opens, so it must be the size of the
        // wrapper's File.
        vfs.szOsFile = static_cast<int>(sizeof(File));
        vfs.xOpen = Open;
        vfs.pNext = nullptr;
        sqlite3_vfs_register(&vfs, 1);
        syncs = 0;
    }
    // Stores opened through the wrapper must be closed by now, as their files still use its
    // tables.
    ~SyncCounter() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(real, 1);
    }
};

// A write ends in the journal, not on the disk: the game's frame never waits for a flush, and a killed game (above)
// still keeps every write.
TEST(ProgressStore, WritesAndBatchesDoNotWaitForTheDisk) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    // Declared before the stores: they open through it, and being destroyed in reverse order they
    // close before it goes.
    SyncCounter counter;
    {
        SqliteStore s(file);
        ASSERT_FALSE(s.InMemory());
        s.SetInt("KEY_WARM", 1);   // the journal is made
        // Taken after the first write, so that flushes made while the file and journal are set up
        // do not count.
        const int before = SyncCounter::syncs;
        // 50 writes to five keys, each key overwritten in turn; KEY_LEVEL_HIGHTSCORE4 ends with
        // 49.
        for (int i = 0; i < 50; ++i) s.SetInt("KEY_LEVEL_HIGHTSCORE" + std::to_string(i % 5), i);
        {
            ProgressStore::Batch batch(s);
            s.SetInt("KEY_GOLD", 70);
            s.SetInt("KEY_STAR0", 3);
        }
        // Checked while the store is open, because closing the last connection may move the
        // journal into the database and flush.
        EXPECT_EQ(SyncCounter::syncs, before) << "a commit flushed to the disk";
    }
    SqliteStore s(file);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 70);
    EXPECT_EQ(s.GetInt("KEY_LEVEL_HIGHTSCORE4"), 49);
}

using State = std::map<std::string, int32_t>;

// Lets the same test run on each kind of store; the memory one ignores the path.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<ProgressStore>(const fs::path&)> open;
};

const StoreKind kStoreKinds[] = {
    {"Sqlite", [](const fs::path& file) { return std::make_unique<SqliteStore>(file); }},
    {"Memory", [](const fs::path&) { return std::make_unique<MemoryStore>(); }},
};

// Found by GoogleTest when it prints a parameter; without it the message would show the raw bytes
// of the struct.
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

class StoreBatch : public ::testing::TestWithParam<StoreKind> {};

TEST_P(StoreBatch, ReadsSeeItsWritesNestedBatchesJoinAndAnExceptionDiscardsTheWhole) {
    TempDir dir;
    auto store = GetParam().open(dir.path / "progress.db");
    ProgressStore& s = *store;
    s.SetInt("KEY_GOLD", 500);
    s.SetInt("KEY_LEVEL5", 1);
    {
        ProgressStore::Batch outer(s);
        EXPECT_TRUE(s.InBatch());
        s.SetInt("KEY_GOLD", 20);
        EXPECT_EQ(s.GetInt("KEY_GOLD"), 20);
        {
            ProgressStore::Batch inner(s);
            // Inside the inner batch, yet it also removes what was there before the outer one
            // began: the reads below see gold as 0 at once.
            s.DeleteAll();
            s.SetInt("KEY_LEVEL7", 1);
            EXPECT_EQ(s.GetInt("KEY_GOLD"), 0);
            EXPECT_EQ(s.GetInt("KEY_LEVEL7"), 1);
        }
        EXPECT_TRUE(s.InBatch()) << "the inner batch joined the outer one";
        s.SetInt("KEY_OPENGAME", 301);
    }
    EXPECT_FALSE(s.InBatch());
    // KEY_GOLD and KEY_LEVEL5 fell to the delete; one key comes from the inner batch and one from
    // the outer.
    const State committed{{"KEY_LEVEL7", 1}, {"KEY_OPENGAME", 301}};
    EXPECT_EQ(s.All(), committed);

    // An exception out of an inner batch takes the writes of the outer one with it, even those made before.
    test::LogCapture log;
    // The throw unwinds the inner batch first and then the outer. The outer had already set gold
    // and deleted everything, so finding the committed state again shows that those writes were
    // undone as well.
    try {
        ProgressStore::Batch outer(s);
        s.SetInt("KEY_GOLD", 900);
        s.DeleteAll();
        ProgressStore::Batch inner(s);
        s.SetInt("KEY_ITEM3", 1);
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(s.InBatch());
    EXPECT_EQ(s.All(), committed);
    // Only the SQLite store is held to a log line.
    if (dynamic_cast<SqliteStore*>(&s)) {
        EXPECT_TRUE(log.Contains("rolled back"));
    }

    // The store goes on as before: a later batch and a plain write are kept.
    {
        ProgressStore::Batch again(s);
        s.SetInt("KEY_GEM", 2);
    }
    s.SetInt("KEY_GOLD", 7);
    State expected = committed;
    expected["KEY_GEM"] = 2;
    expected["KEY_GOLD"] = 7;
    EXPECT_EQ(s.All(), expected);
    if (dynamic_cast<SqliteStore*>(store.get())) {
        // Closes the first connection, so the check below reads what is in the file. The reference
        // s is dead from here on.
        store.reset();
        SqliteStore reopened(dir.path / "progress.db");
        EXPECT_EQ(reopened.All(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreBatch, ::testing::ValuesIn(kStoreKinds),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

TEST(ProgressStore, ABatchIsUnseenFromAnotherConnectionUntilTheOutermostCommits) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    SqliteStore s(file);
    s.SetInt("KEY_GOLD", 500);
    // A second connection to the same file sees only what the first has committed, which makes the
    // moment of the commit visible.
    SqliteStore observer(file);
    {
        ProgressStore::Batch outer(s);
        {
            ProgressStore::Batch inner(s);
            s.SetInt("KEY_GOLD", 0);
            s.SetInt("KEY_LEVEL5", 1);
        }
        EXPECT_EQ(observer.GetInt("KEY_GOLD"), 500) << "an inner batch does not commit";
        EXPECT_EQ(observer.GetInt("KEY_LEVEL5"), 0);
    }
    // The outer batch has ended, and both writes of the inner one appear together.
    EXPECT_EQ(observer.GetInt("KEY_GOLD"), 0);
    EXPECT_EQ(observer.GetInt("KEY_LEVEL5"), 1);
    // Outside a batch each write is visible (committed) as soon as the call returns.
    s.SetInt("KEY_GEM", 4);
    EXPECT_EQ(observer.GetInt("KEY_GEM"), 4);
}

// Turns a hook call into text that can be compared; the key and value are used for Set alone.
std::string Describe(const SqliteStore::Write& w) {
    switch (w.kind) {
        case SqliteStore::Write::Kind::Set: return std::string(w.key) + "=" + std::to_string(w.value);
        case SqliteStore::Write::Kind::DeleteAll: return "delete all";
        case SqliteStore::Write::Kind::Commit: return "commit";
    }
    // Reached only by a kind outside the three above, as each case returns.
    return "?";
}

TEST(ProgressStore, WriteHookSeesEachChangingStatementBeforeItRuns) {
    TempDir dir;
    SqliteStore s(dir.path / "progress.db");
    std::vector<std::string> seen;
    s.beforeWrite = [&](const SqliteStore::Write& w) {
        // Called before the statement: the value is not in the store yet.
        if (w.kind == SqliteStore::Write::Kind::Set) {
            // Holds because each write in this test changes its value: 5 over a missing 0, 6 over
            // 5, then 1 over a missing 0. It also shows that the store can be read from within the
            // hook.
            EXPECT_NE(s.GetInt(w.key), w.value) << w.key;
        }
        seen.push_back(Describe(w));
    };
    s.SetInt("KEY_GOLD", 5);
    {
        ProgressStore::Batch batch(s);
        s.SetInt("KEY_GOLD", 6);
        s.DeleteAll();
        (void)s.GetInt("KEY_GOLD");
        s.SetInt("KEY_LEVEL3", 1);
    }
    {
        // Only reads: nothing changes the file, so there is no commit to stop before.
        ProgressStore::Batch reads(s);
        (void)s.GetInt("KEY_LEVEL3");
        (void)s.All();
    }
    s.DeleteAll();
    // Writes outside a batch come without a commit entry, as the first and last show. The batch
    // that wrote has one at its end, and the batch of reads left no trace.
    EXPECT_EQ(seen, (std::vector<std::string>{"KEY_GOLD=5", "KEY_GOLD=6", "delete all", "KEY_LEVEL3=1", "commit",
                                              "delete all"}));
}

// SQLite that cannot write the file: the process may not grow files past their size at the batch's start. A small
// batch then fails at its commit; a large one already fails at a write, when its pages spill to the file. Either way
// the batch is kept in memory, whole, and written with the next write once the file takes writes again.
struct FailingBatch {
    const char* name;
    // Decides where the failure comes: 500 keys are still held in memory until the commit, while
    // 40000 outgrow SQLite's page cache and are written to the file before it.
    int keys;
    const char* logged;   // what the log line says failed
};

void PrintTo(const FailingBatch& c, std::ostream* os) { *os << c.name; }

class StoreFailedBatch : public ::testing::TestWithParam<FailingBatch> {};

TEST_P(StoreFailedBatch, IsKeptInMemoryLoggedOnceAndSavedWithTheNextWrite) {
    const FailingBatch c = GetParam();
    TempDir dir;
    const auto file = dir.path / "progress.db";
    {
        SqliteStore s(file);
        s.SetInt("KEY_GOLD", 500);
        s.SetInt("KEY_LEVEL5", 1);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 as expected, 2 no log line naming the file and the fault, 3 the batch not kept in memory,
        // 4 not said to be unsaved, or still said so once saved.
        test::LogCapture log;
        SqliteStore s(file);
        uintmax_t largest = 0;
        for (const char* suffix : {"", "-wal"}) {
            auto f = file;
            f += suffix;
            std::error_code ec;
            if (const auto size = fs::file_size(f, ec); !ec) largest = std::max(largest, size);
        }
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // Room for a few single writes, not for the batch.
        limit.rlim_cur = largest + 16384;
        setrlimit(RLIMIT_FSIZE, &limit);
        {
            ProgressStore::Batch batch(s);
            s.DeleteAll();
            for (int i = 0; i < c.keys; ++i) s.SetInt("KEY_LEVEL_HIGHTSCORE_OF_A_BATCH_TOO_LARGE_" + std::to_string(i), i);
            s.SetInt("KEY_GOLD", 0);
        }
        const bool kept = s.GetInt("KEY_GOLD") == 0 && s.GetInt("KEY_LEVEL5") == 0 &&
                          s.GetInt("KEY_LEVEL_HIGHTSCORE_OF_A_BATCH_TOO_LARGE_" + std::to_string(c.keys - 1)) == c.keys - 1;
        const bool unsaved = s.Problem() != ProgressStore::SaveProblem::None;
        const bool named = log.Contains(file.string()) && log.Contains("not being saved") && log.Contains(c.logged) &&
                           log.lines.size() == 1;
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        s.SetInt("KEY_GEM", 2);
        const bool saved = s.Problem() == ProgressStore::SaveProblem::None && log.Contains("takes writes again");
        _exit(!named ? 2 : !kept ? 3 : !(unsaved && saved) ? 4 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the log line, 3: the batch in memory, 4: the unsaved state";
    SqliteStore s(file);
    EXPECT_TRUE(s.MovedAside().empty());
    State expected{{"KEY_GOLD", 0}, {"KEY_GEM", 2}};
    for (int i = 0; i < c.keys; ++i) expected["KEY_LEVEL_HIGHTSCORE_OF_A_BATCH_TOO_LARGE_" + std::to_string(i)] = i;
    EXPECT_TRUE(s.All() == expected) << "the whole batch, its deletion included, then the write after it: " << s.All().size() << " keys";
}

// The logged text tells the two failures apart: the small batch must fail at its commit, the large
// one at a write.
INSTANTIATE_TEST_SUITE_P(Cases, StoreFailedBatch,
                         ::testing::Values(FailingBatch{"AtCommit", 500, "cannot commit a batch"},
                                           FailingBatch{"PagesSpilledMidBatch", 40000, "cannot write"}),
                         [](const ::testing::TestParamInfo<FailingBatch>& info) { return std::string(info.param.name); });

TEST(ProgressStore, DamagedFileIsMovedAsideNeverDeleted) {
    TempDir dir;
    const auto file = dir.path / "progress.db";
    {
        std::ofstream out(file, std::ios::binary);
        out << "this is not a database, just some bytes the player's disk got wrong";
        for (int i = 0; i < 2000; ++i) out << static_cast<char>(i * 37);
    }
    // Measured before the store opens the path, since a new database takes its place there.
    const auto size = fs::file_size(file);
    test::LogCapture log;
    SqliteStore s(file);
    // Asserted because the checks below need the path.
    ASSERT_FALSE(s.MovedAside().empty());
    EXPECT_TRUE(fs::exists(s.MovedAside()));
    EXPECT_EQ(fs::file_size(s.MovedAside()), size) << "the damaged file is kept as it was";
    EXPECT_TRUE(log.Contains(file.string())) << "the log line names the file";
    EXPECT_TRUE(log.Contains("moved aside"));
    // The new store is a file again, not a fallback that would lose the progress at exit.
    EXPECT_FALSE(s.InMemory());
    s.SetInt("KEY_GOLD", 9);
    EXPECT_EQ(s.GetInt("KEY_GOLD"), 9);
}

TEST(ProgressStore, CorruptPageInsideARealDatabaseIsSetAsideWithTheRowsThatCanStillBeRead) {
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
    ASSERT_EQ(log.lines.size(), 1u) << "one line for the whole check, however many problems it found";
    EXPECT_TRUE(log.Contains(file.string()));
    EXPECT_TRUE(log.Contains("integrity check: On tree page")) << log.lines[0];
    EXPECT_TRUE(log.Contains(std::to_string(s.RowsKept()) + " rows that could still be read kept")) << log.lines[0];
    const auto kept = s.All();
    EXPECT_EQ(static_cast<int>(kept.size()), s.RowsKept());
    EXPECT_GT(kept.size(), 0u) << "the rows before the damaged page";
    EXPECT_LT(kept.size(), 3000u) << "the damaged page's rows cannot be read";
    for (const auto& [key, value] : kept) EXPECT_EQ(key, "KEY_LEVEL_HIGHTSCORE" + std::to_string(value)) << "a row kept as it was";
}

}  // namespace
}  // namespace kf
