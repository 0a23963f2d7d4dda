// The player's progress: a persistent map from string keys to 32-bit integers. A key never written reads 0.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kf {

class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    [[nodiscard]] virtual int32_t GetInt(std::string_view key) = 0;
    // Returns once the value is durable.
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void DeleteAll() = 0;
    [[nodiscard]] virtual std::map<std::string, int32_t> All() = 0;
};

// The real store: one SQLite table `progress(key TEXT PRIMARY KEY, value INTEGER)`. Each write is its own
// committed transaction. A file that SQLite cannot open, or that fails its integrity check, is renamed to
// `<name>.corrupt-<unix time>` (never deleted) and a fresh store is created in its place.
class SqliteStore final : public ProgressStore {
public:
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

    // The default file: $XDG_DATA_HOME/keyfall/progress.db, else ~/.local/share/keyfall/progress.db.
    [[nodiscard]] static std::filesystem::path DefaultFile();

private:
    bool OpenAndCheck(const std::filesystem::path& file, std::string& why);
    void Close();
    void Exec(const char* sql);

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    bool inMemory_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
};

// A store in memory, for unit tests of game rules that need no file.
class MemoryStore final : public ProgressStore {
public:
    [[nodiscard]] int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override { values_[std::string(key)] = value; }
    void DeleteAll() override { values_.clear(); }
    [[nodiscard]] std::map<std::string, int32_t> All() override { return values_; }
private:
    std::map<std::string, int32_t> values_;
};

}  // namespace kf
