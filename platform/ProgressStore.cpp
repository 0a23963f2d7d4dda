// SQLite-backed progress store: WAL journal, one transaction per write or per batch of writes. A commit is in the
// journal when SetInt returns, so a crash or kill of the game loses nothing; the journal reaches the disk at its
// checkpoints (synchronous=NORMAL), so no write waits for the disk in the middle of a frame (a flush under load took
// tens to hundreds of milliseconds at the song's end); only a power loss may take back the last seconds of writes,
// and the file stays whole either way.
#include "platform/ProgressStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/Log.h"

namespace kf {

std::filesystem::path SqliteStore::DefaultFile() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "keyfall" / "progress.db";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "keyfall" / "progress.db";
    return std::filesystem::path("keyfall-progress.db");
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";

// Moves `from` to `to` only if nothing is there yet. False with errno set otherwise (EEXIST when `to` exists).
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    std::error_code ec;
    if (fs::exists(to, ec)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The file can be changed: it and its folder are writable (SQLite makes its journal files beside it).
bool Writable(const fs::path& file, std::string& why) {
    if (access(file.c_str(), W_OK) != 0) {
        why = std::string("the file is read-only: ") + std::strerror(errno);
        return false;
    }
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (access(dir.c_str(), W_OK) != 0) {
        why = std::string("its folder is read-only: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A SQLite URI for a path: every byte outside the unreserved set is percent-encoded.
std::string FileUri(const fs::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Nothing but "ok" from SQLite's own check: it reads every page, so a damaged header or tree is found at open.
bool IntegrityOk(sqlite3* db, std::string& why) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return false;
    }
    const int rc = sqlite3_step(check);
    const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
    const std::string verdict = text ? reinterpret_cast<const char*>(text) : std::string(sqlite3_errmsg(db));
    sqlite3_finalize(check);
    if (verdict == "ok") return true;
    why = "integrity check: " + verdict;
    return false;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The table is exactly the one this store makes: `key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL`. A file
// that passes SQLite's check can still hold another table of that name (NULL keys, other columns, a view).
// `present` tells whether there is a table at all.
bool ShapeOk(sqlite3* db, bool& present, std::string& why) {
    present = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_master WHERE name = 'progress'", -1, &st, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return false;
    }
    std::string type;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (type.empty()) return true;
    present = true;
    if (type != "table") {
        why = "\"progress\" is a " + type + ", not a table";
        return false;
    }
    struct Column {
        std::string name, type;
        bool notNull = false;
        int pk = 0;
    };
    std::vector<Column> columns;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(progress)", -1, &st, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [st](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        columns.push_back({Lower(text(1)), Lower(text(2)), sqlite3_column_int(st, 3) != 0, sqlite3_column_int(st, 5)});
    }
    sqlite3_finalize(st);
    const bool ok = columns.size() == 2 && columns[0].name == "key" && columns[0].type == "text" && columns[0].notNull &&
                    columns[0].pk == 1 && columns[1].name == "value" && columns[1].type == "integer" && columns[1].notNull &&
                    columns[1].pk == 0;
    if (ok) return true;
    std::string shape;
    for (const auto& c : columns)
        shape += (shape.empty() ? "" : ", ") + c.name + " " + c.type + (c.pk ? " primary key" : "") + (c.notNull ? " not null" : "");
    why = "the progress table has another shape (" + shape + ")";
    return false;
}

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string why;
    switch (OpenFile(file, why)) {
        case Opened::Ok: return;
        case Opened::ReadOnly:
            if (OpenReadOnlyCopy(file, why)) return;
            break;
        case Opened::Damaged: break;
    }
    Close();
    if (std::filesystem::exists(file, ec)) {
        int err = 0;
        const auto aside = MoveAside(file, err);
        if (!aside.empty()) {
            movedAside_ = aside;
            Log::Error("progress store " + file.string() + " is unreadable (" + why + "); moved aside to " +
                       aside.string() + ", starting with a fresh store");
        } else {
            Log::Error("progress store " + file.string() + " is unreadable (" + why + ") and could not be moved aside: " +
                       std::strerror(err));
        }
    }
    if (movedAside_.empty() && std::filesystem::exists(file, ec)) {
        // Could not move it: never overwrite the player's file; keep this run in memory.
    } else if (OpenFile(file, why) == Opened::Ok) {
        return;
    }
    Close();
    inMemory_ = true;
    Log::Error("progress store " + file.string() + " cannot be created (" + why + "); progress of this run is kept in memory only");
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        Exec(kCreateTable);
        Prepare(why);
    }
}

std::filesystem::path SqliteStore::MoveAside(const std::filesystem::path& file, int& err) {
    // Named after the time, and never over an earlier one: two damaged stores met within a second keep both.
    const std::string base = file.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside = n == 0 ? base : base + '-' + std::to_string(n);
        if (!RenameNoReplace(file, aside)) {
            if (errno == EEXIST) continue;
            err = errno;
            return {};
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            auto side = file;
            side += suffix;
            auto sideAside = aside;
            sideAside += suffix;
            std::error_code ignore;
            if (std::filesystem::exists(side, ignore)) RenameNoReplace(side, sideAside);
        }
        return aside;
    }
    err = EEXIST;
    return {};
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

void SqliteStore::MakeSideFilesWritable(const std::filesystem::path& file) {
    // A run that found the store read-only may have left SQLite's shared-memory file read-only too; once the store
    // is writable again, that file alone would keep every later run read-only.
    std::error_code ec;
    const auto mode = std::filesystem::status(file, ec).permissions();
    if (ec) return;
    for (const char* suffix : {"-shm", "-wal"}) {
        auto side = file;
        side += suffix;
        if (!std::filesystem::exists(side, ec) || access(side.c_str(), W_OK) == 0) continue;
        std::filesystem::permissions(side, mode, ec);
        if (ec) Log::Warn("progress store " + side.string() + " is read-only and cannot be made writable: " + ec.message());
        else Log::Info("progress store " + side.string() + " was left read-only by an earlier run; made writable again");
    }
}

SqliteStore::Opened SqliteStore::OpenFile(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    if (exists && !Writable(file, why)) return Opened::ReadOnly;
    if (exists) MakeSideFilesWritable(file);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return Opened::Damaged;
    }
    sqlite3_busy_timeout(db_, 2000);
    if (sqlite3_db_readonly(db_, "main") == 1) {
        why = "SQLite can only read it";
        Close();
        return Opened::ReadOnly;
    }
    if (!IntegrityOk(db_, why)) return Opened::Damaged;
    // Before anything is written to it (even the journal mode), so that a file set aside stays as it was found.
    bool present = false;
    if (!ShapeOk(db_, present, why)) return Opened::Damaged;
    char* err = nullptr;
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kCreateTable;
    if (const int rc = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        why = err ? err : "cannot create the table";
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_READONLY) {
            Close();
            return Opened::ReadOnly;
        }
        return Opened::Damaged;
    }
    return Prepare(why) ? Opened::Ok : Opened::Damaged;
}

bool SqliteStore::OpenReadOnlyCopy(const std::filesystem::path& file, std::string& why) {
    // Opened as unchanging, SQLite makes no journal or shared-memory file beside it. Only when the journal holds
    // writes not yet in the file is it opened as a plain reader, which has to use them. The progress is copied into
    // memory so the run plays as usual, and nothing of it reaches the file.
    const std::string readOnlyWhy = why;
    std::vector<std::string> uris;
    std::error_code ec;
    auto wal = file;
    wal += "-wal";
    if (std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0) uris.push_back(FileUri(file) + "?mode=ro");
    uris.push_back(FileUri(file) + "?immutable=1");
    sqlite3* src = nullptr;
    bool present = false;
    for (const auto& uri : uris) {
        if (src) sqlite3_close(src);
        src = nullptr;
        if (sqlite3_open_v2(uri.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            why = src ? sqlite3_errmsg(src) : "out of memory";
            continue;
        }
        if (IntegrityOk(src, why) && ShapeOk(src, present, why)) break;
        sqlite3_close(src);
        src = nullptr;
    }
    auto fail = [&](std::string reason) {
        why = std::move(reason);
        if (src) sqlite3_close(src);
        Close();
        return false;
    };
    if (!src) return fail(why);
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail("out of memory");
    sqlite3_backup* copy = sqlite3_backup_init(db_, "main", src, "main");
    if (!copy) return fail(sqlite3_errmsg(db_));
    const int rc = sqlite3_backup_step(copy, -1);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) return fail(std::string("cannot read it: ") + sqlite3_errstr(rc));
    sqlite3_close(src);
    src = nullptr;
    std::string reason;
    if (!present) Exec(kCreateTable);
    if (!Prepare(reason)) return fail(reason);
    inMemory_ = readOnly_ = true;
    Log::Warn("progress store " + file.string() + " cannot be written (" + readOnlyWhy +
              "); its progress is shown, but changes made in this run will not be saved");
    return true;
}

bool SqliteStore::Prepare(std::string& why) {
    if (sqlite3_prepare_v2(db_, "SELECT value FROM progress WHERE key = ?1", -1, &get_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT INTO progress(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &set_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM progress", -1, &deleteAll_, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

int32_t SqliteStore::ValueAt(sqlite3_stmt* row, int column, std::string_view key) {
    // The file may have been written by something else: every value is read as a 32-bit integer, and one that is
    // not is said once per key.
    std::string read;
    int32_t value = 0;
    switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER: {
            const int64_t v = sqlite3_column_int64(row, column);
            value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            if (value != v) read = std::to_string(v) + ", beyond the 32-bit range; read as " + std::to_string(value);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(row, column);
            value = std::isnan(v) ? 0
                    : v >= 2147483647.0 ? INT32_MAX
                    : v <= -2147483648.0 ? INT32_MIN
                                         : static_cast<int32_t>(v);
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", v);
            read = std::string("the real number ") + text + "; read as " + std::to_string(value);
            break;
        }
        case SQLITE_NULL: read = "no value; read as a missing key (0)"; break;
        default: read = "a text, not a number; read as a missing key (0)"; break;
    }
    if (!read.empty() && reported_.insert(std::string(key)).second)
        Log::Warn("progress store " + file_.string() + ": " + std::string(key) + " holds " + read);
    return value;
}

int32_t SqliteStore::GetInt(std::string_view key) {
    if (!get_) return 0;
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int32_t value = 0;
    if (sqlite3_step(get_) == SQLITE_ROW) value = ValueAt(get_, 0, key);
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
    while (sqlite3_step(all) == SQLITE_ROW) {
        // The table's shape is checked at open, so a key is never NULL; a key with a zero byte is still read whole.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        if (!text) continue;
        std::string key(text, static_cast<size_t>(sqlite3_column_bytes(all, 0)));
        const int32_t value = ValueAt(all, 1, key);
        out[std::move(key)] = value;
    }
    sqlite3_finalize(all);
    return out;
}

int32_t MemoryStore::GetInt(std::string_view key) {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? 0 : it->second;
}

}  // namespace kf
