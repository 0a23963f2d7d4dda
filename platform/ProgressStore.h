// The player's progress: a persistent map from string keys to 32-bit integers. A key never written reads 0.
#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kf {

class ProgressStore {
public:
    class Batch;

    // Why changes are not reaching the device: the run keeps them and the store tries again at its next commit.
    enum class SaveProblem { None, StorageFull, ReadOnly };

    virtual ~ProgressStore() = default;
    [[nodiscard]] virtual int32_t GetInt(std::string_view key) = 0;
    // Outside a batch, returns once the value is committed (a crash or kill of the game keeps it); inside one, it is
    // committed with the batch and is read back at once in the meantime.
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void DeleteAll() = 0;
    [[nodiscard]] virtual std::map<std::string, int32_t> All() = 0;

    [[nodiscard]] bool InBatch() const noexcept { return batchDepth_ > 0; }
    // None while every committed change is on the device.
    [[nodiscard]] virtual SaveProblem Problem() const { return SaveProblem::None; }

protected:
    // Called for the outermost batch only. `commit` false discards every write made since BeginBatch.
    virtual void BeginBatch() = 0;
    virtual void EndBatch(bool commit) = 0;

private:
    friend class Batch;
    int batchDepth_ = 0;
    bool batchAbandoned_ = false;   // an inner batch was left by an exception: the outer one must not commit
};

// A group of writes that lands together: a process killed at any moment leaves all of them or none. Begins when
// made and commits when it goes out of scope; a batch made inside another one joins it, so the outermost commits.
// Left by an exception, the whole outermost batch is discarded rather than half-kept.
class ProgressStore::Batch {
public:
    explicit Batch(ProgressStore& store) : store_(store), exceptions_(std::uncaught_exceptions()) {
        if (store_.batchDepth_++ == 0) {
            store_.batchAbandoned_ = false;
            store_.BeginBatch();
        }
    }
    ~Batch() {
        if (std::uncaught_exceptions() > exceptions_) store_.batchAbandoned_ = true;
        if (--store_.batchDepth_ == 0) store_.EndBatch(!store_.batchAbandoned_);
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    ProgressStore& store_;
    int exceptions_;
};

// The real store: one SQLite table `progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)`. Each write
// outside a batch is its own committed transaction; a batch is one transaction (BEGIN IMMEDIATE ... COMMIT).
//
// Only damage the file's own content proves (SQLite's integrity check, a file that is not a database, a table of
// another shape) sets a file aside: it is renamed to `<name>.corrupt-<unix time>` (with `-1`, `-2` ... when that
// name is taken; never deleted, never over another), every row that can still be read is copied into the fresh
// store that takes its place, and one log line says how many were kept. A file that cannot be written or read for
// any other reason (read-only, a header that marks it read-only, a full disk, an I/O error, a lock) is read into
// memory: its progress shows, and the run goes on there. A write or batch that fails on the file moves the store to
// memory the same way, with the failed changes kept. From then on, at each commit point (a write outside a batch,
// the end of a batch) and when the store is closed, the file is opened for writing again and, once that works, the
// run's changes are written to it in one transaction and the store is back on the file. Problem() says why the
// changes are not saved meanwhile; the log says so once each time saving stops and once when it works again.
// A value that is not a 32-bit integer reads clamped to that range (a real truncated, a text as a missing key).
class SqliteStore final : public ProgressStore {
public:
    // One statement about to change the file, as the write hook sees it.
    struct Write {
        enum class Kind { Set, DeleteAll, Commit };
        Kind kind;
        std::string_view key;   // Set only
        int32_t value = 0;      // Set only
    };

    // Opens (or creates) the store file; its folder is created as needed. Never throws: when even a fresh file
    // cannot be made, the store lives in memory for this run and says so in the log.
    explicit SqliteStore(const std::filesystem::path& file);
    // Saves what the run could not save yet, if the file can be written now.
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    [[nodiscard]] int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override;
    void DeleteAll() override;
    [[nodiscard]] std::map<std::string, int32_t> All() override;
    [[nodiscard]] SaveProblem Problem() const override { return problem_; }

    [[nodiscard]] const std::filesystem::path& File() const { return file_; }
    // Where a damaged file was moved at open, or empty.
    [[nodiscard]] const std::filesystem::path& MovedAside() const { return movedAside_; }
    // The rows of the damaged file copied into the fresh store.
    [[nodiscard]] int RowsKept() const { return rowsKept_; }
    // The values live in memory, not in the file (changes are not being saved, or there is no file at all).
    [[nodiscard]] bool InMemory() const { return !onFile_; }
    // The file is there but this run's changes are not reaching it.
    [[nodiscard]] bool ReadOnly() const { return problem_ != SaveProblem::None; }

    // Called right before each statement that changes the file (a write outside a batch, a write inside one, the
    // commit of a batch that wrote something, the writes that save the run's changes late). Empty in the game; a
    // test stops the process here to play a crash.
    std::function<void(const Write&)> beforeWrite;

    // The default file: $XDG_DATA_HOME/keyfall/progress.db (an absolute XDG_DATA_HOME only), else
    // ~/.local/share/keyfall/progress.db.
    [[nodiscard]] static std::filesystem::path DefaultFile();

protected:
    void BeginBatch() override;
    void EndBatch(bool commit) override;

private:
    // What opening the file for writing found. Unavailable: the content may be sound, but it cannot be used now.
    enum class Opened { Ok, ReadOnly, Unavailable, Damaged };
    struct Op {
        bool deleteAll = false;
        std::string key;
        int32_t value = 0;
    };
    Opened OpenFile(sqlite3*& db, std::string& why, SaveProblem& problem, bool& salvage);
    // The file's progress copied into an in-memory database; false (with `damaged` when its content is at fault).
    bool OpenReadOnlyCopy(std::string& why, bool& damaged);
    // Every row of the damaged file's table that can still be read, checked as at load.
    std::map<std::string, int32_t> Salvage(int& unreadable);
    bool Prepare(std::string& why);
    // Renames the damaged file (and its journal files) to a name that does not exist yet; empty with `err` set on
    // failure.
    static std::filesystem::path MoveAside(const std::filesystem::path& file, int& err);
    static void MakeSideFilesWritable(const std::filesystem::path& file);
    int32_t ValueAt(sqlite3_stmt* row, int column, std::string_view key);
    void Finalize();
    void Close();
    void Exec(const char* sql);
    // Runs one changing statement, inside the open batch if there is one.
    void RunWrite(sqlite3_stmt* statement, const Op& op);
    // Leaves the file for memory after a failure: the file's committed values, then the ops of the batch (or the
    // single write) that failed. `code` is SQLite's result.
    void MoveToMemory(int code, const std::string& why);
    void ApplyToMemory(const Op& op);
    void MarkUnsaved(const Op& op);
    // At a commit point in memory: tries to put the run's changes on the file.
    void TrySave();

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    int rowsKept_ = 0;
    bool onFile_ = false;
    bool mayRetry_ = true;   // false when the file is damaged and could not be set aside: it is never written
    SaveProblem problem_ = SaveProblem::None;
    std::set<std::string, std::less<>> reported_;   // keys whose stored value was not a 32-bit integer, said once
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    std::vector<Op> batchOps_;                     // the open batch's writes, to keep them if the file fails
    std::set<std::string, std::less<>> unsaved_;   // keys changed in memory since the file last took a write
    bool unsavedDeleteAll_ = false;
};

// A store in memory, for unit tests of game rules that need no file. A batch keeps what the map held when it began,
// to put it back if the batch is discarded.
class MemoryStore final : public ProgressStore {
public:
    [[nodiscard]] int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override { values_[std::string(key)] = value; }
    void DeleteAll() override { values_.clear(); }
    [[nodiscard]] std::map<std::string, int32_t> All() override { return values_; }

protected:
    void BeginBatch() override { before_ = values_; }
    void EndBatch(bool commit) override {
        if (!commit) values_ = std::move(*before_);
        before_.reset();
    }

private:
    std::map<std::string, int32_t> values_;
    std::optional<std::map<std::string, int32_t>> before_;
};

}  // namespace kf
