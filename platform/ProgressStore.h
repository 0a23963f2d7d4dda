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

struct sqlite3;
struct sqlite3_stmt;

namespace kf {

class ProgressStore {
public:
    class Batch;

    virtual ~ProgressStore() = default;
    [[nodiscard]] virtual int32_t GetInt(std::string_view key) = 0;
    // Outside a batch, returns once the value is committed (a crash or kill of the game keeps it); inside one, it is
    // committed with the batch and is read back at once in the meantime.
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void DeleteAll() = 0;
    [[nodiscard]] virtual std::map<std::string, int32_t> All() = 0;

    [[nodiscard]] bool InBatch() const noexcept { return batchDepth_ > 0; }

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
// outside a batch is its own committed transaction; a batch is one transaction (BEGIN IMMEDIATE ... COMMIT). A batch
// that cannot begin, or one whose write or commit fails, is rolled back whole and logged: the store keeps its values
// from before it. A file that SQLite cannot open, that fails its integrity check or whose table has another shape
// is renamed to `<name>.corrupt-<unix time>` (with `-1`, `-2` ... when that name is taken; never deleted, never
// over another) and a fresh store is created in its place. A file that cannot be written (read-only, or in a
// read-only folder) is read into memory: its progress shows, and changes last for the run only (one log line).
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
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    [[nodiscard]] int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override;
    void DeleteAll() override;
    [[nodiscard]] std::map<std::string, int32_t> All() override;

    [[nodiscard]] const std::filesystem::path& File() const { return file_; }
    // Where a damaged file was moved at open, or empty.
    [[nodiscard]] const std::filesystem::path& MovedAside() const { return movedAside_; }
    [[nodiscard]] bool InMemory() const { return inMemory_; }
    // The file could be read but not written: this run keeps its changes in memory.
    [[nodiscard]] bool ReadOnly() const { return readOnly_; }

    // Called right before each statement that changes the file (a write outside a batch, a write inside one, the
    // commit of a batch that wrote something). Empty in the game; a test stops the process here to play a crash.
    std::function<void(const Write&)> beforeWrite;

    // The default file: $XDG_DATA_HOME/keyfall/progress.db, else ~/.local/share/keyfall/progress.db.
    [[nodiscard]] static std::filesystem::path DefaultFile();

protected:
    void BeginBatch() override;
    void EndBatch(bool commit) override;

private:
    enum class Opened { Ok, ReadOnly, Damaged };
    Opened OpenFile(const std::filesystem::path& file, std::string& why);
    bool OpenReadOnlyCopy(const std::filesystem::path& file, std::string& why);
    bool Prepare(std::string& why);
    // Renames the damaged file (and its journal files) to a name that does not exist yet; empty with `err` set on
    // failure.
    static std::filesystem::path MoveAside(const std::filesystem::path& file, int& err);
    static void MakeSideFilesWritable(const std::filesystem::path& file);
    int32_t ValueAt(sqlite3_stmt* row, int column, std::string_view key);
    void Close();
    void Exec(const char* sql);
    // Runs one changing statement, inside the open batch if there is one; `what` names it in the log.
    void RunWrite(sqlite3_stmt* statement, const Write& write, const std::string& what);
    // Ends the open transaction without keeping it, and skips the rest of the batch's writes.
    void SpoilBatch();

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    bool inMemory_ = false;
    bool readOnly_ = false;
    std::set<std::string, std::less<>> reported_;   // keys whose stored value was not a 32-bit integer, said once
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    bool batchSpoiled_ = false;   // the batch could not begin, or a write in it failed: nothing of it is kept
    bool batchWrote_ = false;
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
