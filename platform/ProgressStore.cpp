// SQLite-backed progress store. Durability first: WAL journal with synchronous=FULL, one transaction per write or
// per batch of writes.
#include "platform/ProgressStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/Log.h"

namespace kf {

std::filesystem::path SqliteStore::DefaultFile() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "keyfall" / "progress.db";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "keyfall" / "progress.db";
    return std::filesystem::path("keyfall-progress.db");
}

SqliteStore::SqliteStore(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string why;
    if (OpenAndCheck(file, why)) return;
    Close();
    if (std::filesystem::exists(file, ec)) {
        auto aside = file;
        aside += ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        std::filesystem::rename(file, aside, ec);
        for (const char* suffix : {"-wal", "-shm"}) {
            auto side = file;
            side += suffix;
            auto sideAside = aside;
            sideAside += suffix;
            std::error_code ignore;
            if (std::filesystem::exists(side, ignore)) std::filesystem::rename(side, sideAside, ignore);
        }
        if (!ec) {
            movedAside_ = aside;
            Log::Error("progress store " + file.string() + " is unreadable (" + why + "); moved aside to " +
                       aside.string() + ", starting with a fresh store");
        } else {
            Log::Error("progress store " + file.string() + " is unreadable (" + why + ") and could not be moved aside: " +
                       ec.message());
        }
    }
    if (movedAside_.empty() && std::filesystem::exists(file, ec)) {
        // Could not move it: never overwrite the player's file; keep this run in memory.
    } else if (OpenAndCheck(file, why)) {
        return;
    }
    Close();
    inMemory_ = true;
    Log::Error("progress store " + file.string() + " cannot be created (" + why + "); progress of this run is kept in memory only");
    OpenAndCheck(":memory:", why);
}

SqliteStore::~SqliteStore() { Close(); }

void SqliteStore::Close() {
    sqlite3_finalize(get_);
    sqlite3_finalize(set_);
    sqlite3_finalize(deleteAll_);
    get_ = set_ = deleteAll_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void SqliteStore::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        Log::Error(std::string("progress store: ") + (err ? err : "unknown error") + " in: " + sql);
        sqlite3_free(err);
    }
}

bool SqliteStore::OpenAndCheck(const std::filesystem::path& file, std::string& why) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // The integrity check reads every page, so a damaged header or tree is found now rather than mid-game.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    const int rc = sqlite3_step(check);
    std::string verdict = rc == SQLITE_ROW && sqlite3_column_text(check, 0)
                              ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                              : std::string(sqlite3_errmsg(db_));
    sqlite3_finalize(check);
    if (verdict != "ok") {
        why = "integrity check: " + verdict;
        return false;
    }
    char* err = nullptr;
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";
    if (sqlite3_exec(db_, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        why = err ? err : "cannot create the table";
        sqlite3_free(err);
        return false;
    }
    if (sqlite3_prepare_v2(db_, "SELECT value FROM progress WHERE key = ?1", -1, &get_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT INTO progress(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &set_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM progress", -1, &deleteAll_, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

int32_t SqliteStore::GetInt(std::string_view key) {
    if (!get_) return 0;
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int32_t value = 0;
    if (sqlite3_step(get_) == SQLITE_ROW) value = static_cast<int32_t>(sqlite3_column_int64(get_, 0));
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return value;
}

void SqliteStore::SetInt(std::string_view key, int32_t value) {
    if (!set_) return;
    sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(set_, 2, value);
    RunWrite(set_, Write{Write::Kind::Set, key, value}, std::string(key));
}

void SqliteStore::DeleteAll() {
    if (deleteAll_) RunWrite(deleteAll_, Write{Write::Kind::DeleteAll, {}, 0}, "the deletion of every key");
}

void SqliteStore::RunWrite(sqlite3_stmt* statement, const Write& write, const std::string& what) {
    const bool inBatch = InBatch();
    if (inBatch && batchSpoiled_) {
        // The batch is already lost; writing the rest of it on its own would keep half of it.
        sqlite3_clear_bindings(statement);
        return;
    }
    if (inBatch) batchWrote_ = true;
    if (beforeWrite) beforeWrite(write);
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    const std::string why = ok ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (ok) return;
    if (!inBatch) {
        Log::Error("progress store " + file_.string() + ": cannot write " + what + ": " + why);
        return;
    }
    Log::Error("progress store " + file_.string() + ": cannot write " + what + " (" + why +
               "); the whole batch of writes is rolled back, the store keeps its values from before it");
    SpoilBatch();
}

void SqliteStore::SpoilBatch() {
    batchSpoiled_ = true;
    // Some failures (a full disk, an I/O error) have SQLite roll the transaction back by itself.
    if (db_ && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
}

void SqliteStore::BeginBatch() {
    batchSpoiled_ = false;
    batchWrote_ = false;
    if (!db_) return;
    char* err = nullptr;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, &err) != SQLITE_OK) {
        Log::Error("progress store " + file_.string() + ": cannot begin a batch of writes (" + (err ? err : "unknown error") +
                   "); its writes are dropped, the store keeps its values from before it");
        sqlite3_free(err);
        batchSpoiled_ = true;
    }
}

void SqliteStore::EndBatch(bool commit) {
    const bool spoiled = batchSpoiled_, wrote = batchWrote_;
    batchSpoiled_ = batchWrote_ = false;
    if (!db_ || spoiled) return;   // nothing open: it never began or is already rolled back
    if (!commit) {
        Log::Warn("progress store " + file_.string() + ": a batch of writes was interrupted; rolled back whole");
        Exec("ROLLBACK");
        return;
    }
    if (wrote && beforeWrite) beforeWrite(Write{Write::Kind::Commit, {}, 0});
    char* err = nullptr;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
        Log::Error("progress store " + file_.string() + ": cannot commit a batch of writes (" + (err ? err : "unknown error") +
                   "); rolled back, the store keeps its values from before it");
        sqlite3_free(err);
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    }
}

std::map<std::string, int32_t> SqliteStore::All() {
    std::map<std::string, int32_t> out;
    sqlite3_stmt* all = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, "SELECT key, value FROM progress ORDER BY key", -1, &all, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(all) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(all, 0))] = static_cast<int32_t>(sqlite3_column_int64(all, 1));
    sqlite3_finalize(all);
    return out;
}

int32_t MemoryStore::GetInt(std::string_view key) {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? 0 : it->second;
}

}  // namespace kf
