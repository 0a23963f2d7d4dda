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
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "keyfall" / "progress.db";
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

// How a failed SQLite call bears on the file: damage its content proves, a file SQLite will only read, or a problem
// of the moment (a full disk, an I/O error, a lock) that says nothing about the content.
enum class Fault { Damaged, ReadOnly, Unavailable };

Fault FaultOf(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Fault::Damaged;
        case SQLITE_READONLY:
        case SQLITE_PERM: return Fault::ReadOnly;
        default: return Fault::Unavailable;
    }
}

// Whether a failure came from a full disk (or a used-up quota): SQLite's own code, or the system's error behind an
// I/O error (a shared-memory file that cannot be sized is "disk I/O error" to SQLite).
bool FullDisk(sqlite3* db, int code) {
    if ((code & 0xff) == SQLITE_FULL) return true;
    const int err = db ? sqlite3_system_errno(db) : 0;
    return err == ENOSPC || err == EDQUOT;
}

// SQLite's check, which reads every page: "ok", or the problems found, said in one line (the first problem and how
// many more). `code` is set when the check itself could not run (then nothing is proven about the file).
bool IntegrityOk(sqlite3* db, std::string& why, int& code) {
    code = SQLITE_OK;
    sqlite3_stmt* check = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr); rc != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        code = sqlite3_extended_errcode(db);
        return false;
    }
    std::vector<std::string> problems;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        std::string rowText = text ? reinterpret_cast<const char*>(text) : "";
        // One row may hold several lines, the first naming the database ("*** in database main ***").
        for (size_t start = 0; start <= rowText.size();) {
            size_t end = rowText.find('\n', start);
            if (end == std::string::npos) end = rowText.size();
            std::string line = rowText.substr(start, end - start);
            if (!line.empty() && !line.starts_with("***")) problems.push_back(std::move(line));
            start = end + 1;
        }
    }
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db);
        code = sqlite3_extended_errcode(db);
        sqlite3_finalize(check);
        return false;
    }
    sqlite3_finalize(check);
    if (problems.size() == 1 && problems[0] == "ok") return true;
    if (problems.empty()) problems.push_back("no answer");
    why = "integrity check: " + problems[0];
    if (problems.size() > 1) why += " (and " + std::to_string(problems.size() - 1) + " more problems)";
    return false;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The table is exactly the one this store makes: `key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL`. A file
// that passes SQLite's check can still hold another table of that name (NULL keys, other columns, a view).
// `present` tells whether there is a table at all.
bool ShapeOk(sqlite3* db, bool& present, std::string& why, int& code) {
    present = false;
    code = SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_master WHERE name = 'progress'", -1, &st, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        code = sqlite3_extended_errcode(db);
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
        code = sqlite3_extended_errcode(db);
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

// Whether the file holds nothing: a store made and killed before its first write, or a file emptied by something
// else. Its journal may still hold the writes.
bool EmptyFile(const fs::path& file) {
    std::error_code ec;
    auto wal = file;
    wal += "-wal";
    const auto size = fs::file_size(file, ec);
    if (ec || size != 0) return false;
    const auto walSize = fs::file_size(wal, ec);
    return ec || walSize == 0;
}

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const bool wasEmpty = EmptyFile(file);
    std::string why;
    SaveProblem problem = SaveProblem::ReadOnly;
    bool salvage = false;
    auto inMemory = [&](const std::string& line) {
        Close();
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            Exec(kCreateTable);
            std::string ignore;
            Prepare(ignore);
        }
        problem_ = problem;
        Log::Error(line);
    };
    switch (OpenFile(db_, why, problem, salvage)) {
        case Opened::Ok:
            onFile_ = true;
            if (!Prepare(why)) Log::Error("progress store " + file.string() + ": " + why);
            if (wasEmpty && All().empty())
                Log::Warn("progress store " + file.string() + " is an empty file (0 bytes) with no progress in it; starting with a fresh store");
            return;
        case Opened::ReadOnly:
        case Opened::Unavailable: {
            bool damaged = false;
            const std::string openWhy = why;
            if (OpenReadOnlyCopy(why, damaged)) {
                problem_ = problem;
                return;
            }
            if (!damaged) {
                // Nothing proves the file damaged: it is left as it is, and this run starts empty in memory.
                inMemory("progress store " + file.string() + " cannot be opened (" + openWhy + ") nor read (" + why +
                         "); it is left as it is, and progress of this run is kept in memory");
                return;
            }
            salvage = true;
            break;
        }
        case Opened::Damaged: break;
    }
    Close();
    int unreadable = 0;
    const std::map<std::string, int32_t> rows = salvage ? Salvage(unreadable) : std::map<std::string, int32_t>{};
    if (std::filesystem::exists(file, ec)) {
        int err = 0;
        const auto aside = MoveAside(file, err);
        if (aside.empty()) {
            // Never written over: the player's file stays, and this run plays in memory.
            mayRetry_ = false;
            inMemory("progress store " + file.string() + " is damaged (" + why + ") and could not be moved aside (" +
                     std::strerror(err) + "); progress of this run is kept in memory only");
            return;
        }
        movedAside_ = aside;
    }
    const std::string damagedWhy = why;
    bool ignore = false;
    if (OpenFile(db_, why, problem, ignore) != Opened::Ok) {
        inMemory("progress store " + file.string() + (movedAside_.empty() ? "" : " was damaged (" + damagedWhy + "), moved aside to " +
                 movedAside_.string() + ", and") + " cannot be created (" + why + "); progress of this run is kept in memory only");
        return;
    }
    onFile_ = true;
    if (!Prepare(why)) Log::Error("progress store " + file.string() + ": " + why);
    if (!rows.empty()) {
        Batch batch(*this);
        for (const auto& [key, value] : rows) SetInt(key, value);
    }
    rowsKept_ = static_cast<int>(rows.size());
    std::string kept = ", starting with a fresh store";
    if (salvage)
        kept = "; " + std::to_string(rowsKept_) + (rowsKept_ == 1 ? " row" : " rows") + " that could still be read kept in a fresh store" +
               (unreadable > 0 ? " (" + std::to_string(unreadable) + " unusable)" : "");
    if (!movedAside_.empty())
        Log::Error("progress store " + file.string() + " is unreadable (" + damagedWhy + "); moved aside to " + movedAside_.string() + kept);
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

SqliteStore::~SqliteStore() {
    TrySave();
    Close();
}

void SqliteStore::Finalize() {
    sqlite3_finalize(get_);
    sqlite3_finalize(set_);
    sqlite3_finalize(deleteAll_);
    get_ = set_ = deleteAll_ = nullptr;
}

void SqliteStore::Close() {
    Finalize();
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

SqliteStore::Opened SqliteStore::OpenFile(sqlite3*& db, std::string& why, SaveProblem& problem, bool& salvage) {
    problem = SaveProblem::ReadOnly;
    salvage = false;
    db = nullptr;
    std::error_code ec;
    const bool exists = std::filesystem::exists(file_, ec);
    if (exists && !Writable(file_, why)) return Opened::ReadOnly;
    if (exists) MakeSideFilesWritable(file_);
    auto fail = [&](int code, std::string reason) {
        why = std::move(reason);
        if (FullDisk(db, code)) problem = SaveProblem::StorageFull;
        if (db) sqlite3_close(db);
        db = nullptr;
        switch (FaultOf(code)) {
            case Fault::Damaged: return Opened::Damaged;
            case Fault::ReadOnly: return Opened::ReadOnly;
            case Fault::Unavailable: break;
        }
        return Opened::Unavailable;
    };
    if (const int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); rc != SQLITE_OK)
        return fail(db ? sqlite3_extended_errcode(db) : rc, db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "SQLite can only read it");
    int code = SQLITE_OK;
    if (!IntegrityOk(db, why, code)) {
        // Only a verdict of the check itself is damage; a check that could not read the file proves nothing.
        if (code != SQLITE_OK) return fail(code, why);
        salvage = true;
        return fail(SQLITE_CORRUPT, why);
    }
    // Before anything is written to it (even the journal mode), so that a file set aside stays as it was found.
    bool present = false;
    if (!ShapeOk(db, present, why, code)) return fail(code == SQLITE_OK ? SQLITE_CORRUPT : code, why);
    char* err = nullptr;
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kCreateTable;
    if (const int rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string reason = err ? err : "cannot create the table";
        sqlite3_free(err);
        return fail(rc, std::move(reason));
    }
    // A write made and taken back at once, which leaves nothing in the file or the journal: a header that marks the
    // file as newer than this SQLite writes (its write version), or a file it otherwise will not change, is found here
    // rather than at the player's first win.
    const char* probe = "SAVEPOINT kf_probe; INSERT OR REPLACE INTO progress(key, value) VALUES('', 0); ROLLBACK TO kf_probe; RELEASE kf_probe;";
    if (const int rc = sqlite3_exec(db, probe, nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string reason = std::string("SQLite will not write it: ") + (err ? err : "unknown error");
        sqlite3_free(err);
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(rc, std::move(reason));
    }
    return Opened::Ok;
}

bool SqliteStore::OpenReadOnlyCopy(std::string& why, bool& damaged) {
    // Opened as unchanging, SQLite makes no journal or shared-memory file beside it. When the journal holds writes
    // not yet in the file, they are read first as a plain reader (which needs the shared-memory file), else with the
    // journal's index kept in this process's memory (no shared-memory file to size on a full disk; nothing written,
    // no checkpoint at close). The progress is copied into memory so the run plays as usual, and nothing of it
    // reaches the file until it can be written.
    damaged = false;
    const std::string readOnlyWhy = why;
    struct Way {
        std::string uri;
        int flags;
        bool privateIndex;
    };
    std::vector<Way> ways;
    std::error_code ec;
    auto wal = file_;
    wal += "-wal";
    const int ro = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    if (std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0) {
        ways.push_back({FileUri(file_) + "?mode=ro", ro, false});
        if (access(file_.c_str(), W_OK) == 0) ways.push_back({FileUri(file_), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, true});
    }
    ways.push_back({FileUri(file_) + "?immutable=1", ro, false});
    sqlite3* src = nullptr;
    bool present = false;
    for (const auto& way : ways) {
        if (src) sqlite3_close(src);
        src = nullptr;
        if (sqlite3_open_v2(way.uri.c_str(), &src, way.flags, nullptr) != SQLITE_OK) {
            why = src ? sqlite3_errmsg(src) : "out of memory";
            if (src && FaultOf(sqlite3_extended_errcode(src)) == Fault::Damaged) damaged = true;
            continue;
        }
        sqlite3_extended_result_codes(src, 1);
        if (way.privateIndex) {
            sqlite3_db_config(src, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_exec(src, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        int code = SQLITE_OK;
        if (IntegrityOk(src, why, code) && ShapeOk(src, present, why, code)) break;
        if (code == SQLITE_OK || FaultOf(code) == Fault::Damaged) damaged = true;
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
    damaged = false;
    // Row by row rather than page by page: a page copy would bring the file's header along, and with it a write
    // version that leaves the copy read-only too.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail("out of memory");
    Exec(kCreateTable);
    std::string reason;
    if (!Prepare(reason)) return fail(reason);
    if (present) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(src, "SELECT key, value FROM progress", -1, &rows, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(src));
        Exec("BEGIN");
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            sqlite3_bind_value(set_, 1, sqlite3_column_value(rows, 0));
            sqlite3_bind_value(set_, 2, sqlite3_column_value(rows, 1));
            sqlite3_step(set_);
            sqlite3_reset(set_);
        }
        sqlite3_clear_bindings(set_);
        Exec("COMMIT");
        const std::string readWhy = sqlite3_errmsg(src);
        sqlite3_finalize(rows);
        if (rc != SQLITE_DONE) return fail("cannot read it: " + readWhy);
    }
    sqlite3_close(src);
    src = nullptr;
    onFile_ = false;
    Log::Warn("progress store " + file_.string() + " cannot be written (" + readOnlyWhy +
              "); its progress is shown, but changes made in this run will not be saved until it can be written");
    return true;
}

std::map<std::string, int32_t> SqliteStore::Salvage(int& unreadable) {
    // A plain walk of the table's rows, past any index (a damaged index is the common case: every row still there).
    // It stops at the first page that cannot be read; what came before is kept.
    std::map<std::string, int32_t> rows;
    std::error_code ec;
    auto wal = file_;
    wal += "-wal";
    const bool journal = std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0;
    for (const char* mode : {journal ? "?mode=ro" : nullptr, "?immutable=1"}) {
        if (!mode) continue;
        sqlite3* src = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2((FileUri(file_) + mode).c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(src, "SELECT key, value FROM progress NOT INDEXED", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            sqlite3_close(src);
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int valueType = sqlite3_column_type(st, 1);
            if (sqlite3_column_type(st, 0) != SQLITE_TEXT || (valueType != SQLITE_INTEGER && valueType != SQLITE_FLOAT)) {
                ++unreadable;   // a missing key or value, or a value the game would read as missing
                continue;
            }
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            const int32_t value = ValueAt(st, 1, key);
            if (!rows.emplace(std::move(key), value).second) ++unreadable;   // a key twice: the first one stands
        }
        sqlite3_finalize(st);
        sqlite3_close(src);
        break;
    }
    return rows;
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
    if (set_) RunWrite(set_, Op{false, std::string(key), value});
}

void SqliteStore::DeleteAll() {
    if (deleteAll_) RunWrite(deleteAll_, Op{true, {}, 0});
}

void SqliteStore::ApplyToMemory(const Op& op) {
    sqlite3_stmt* statement = op.deleteAll ? deleteAll_ : set_;
    if (!statement) return;
    if (!op.deleteAll) {
        sqlite3_bind_text(statement, 1, op.key.data(), static_cast<int>(op.key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, op.value);
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        Log::Error("progress store " + file_.string() + ": cannot keep " + (op.deleteAll ? "the deletion of every key" : op.key) +
                   " even in memory: " + sqlite3_errmsg(db_));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void SqliteStore::MarkUnsaved(const Op& op) {
    if (op.deleteAll) unsavedDeleteAll_ = true;
    else unsaved_.insert(op.key);
}

void SqliteStore::RunWrite(sqlite3_stmt* statement, const Op& op) {
    const bool inBatch = InBatch();
    if (!onFile_) {
        ApplyToMemory(op);
        MarkUnsaved(op);
        if (!inBatch) TrySave();
        return;
    }
    if (inBatch) batchOps_.push_back(op);
    if (beforeWrite) beforeWrite(Write{op.deleteAll ? Write::Kind::DeleteAll : Write::Kind::Set, op.key, op.value});
    if (!op.deleteAll) {
        sqlite3_bind_text(statement, 1, op.key.data(), static_cast<int>(op.key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, op.value);
    }
    const int rc = sqlite3_step(statement);
    const int code = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
    const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return;
    // Some failures (a full disk, an I/O error) have SQLite roll the transaction back by itself.
    if (inBatch && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    MoveToMemory(code, "cannot write " + (op.deleteAll ? std::string("the deletion of every key") : op.key) + " (" + why + ")");
    if (!inBatch) {
        ApplyToMemory(op);
        MarkUnsaved(op);
        return;
    }
    // The batch goes on in memory, from its first write: it still lands whole or, left by an exception, not at all.
    Exec("BEGIN");
    for (const Op& done : batchOps_) {
        ApplyToMemory(done);
        MarkUnsaved(done);
    }
    batchOps_.clear();
}

void SqliteStore::MoveToMemory(int code, const std::string& why) {
    problem_ = FullDisk(db_, code) ? SaveProblem::StorageFull : SaveProblem::ReadOnly;
    // What the file holds, committed: the values the failed change was made over.
    const std::map<std::string, int32_t> committed = All();
    Close();
    onFile_ = false;
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        Exec(kCreateTable);
        std::string ignore;
        Prepare(ignore);
        Exec("BEGIN");
        for (const auto& [key, value] : committed) ApplyToMemory(Op{false, key, value});
        Exec("COMMIT");
    }
    Log::Error("progress store " + file_.string() + ": " + why + "; progress is not being saved (" +
               (problem_ == SaveProblem::StorageFull ? "storage is full" : "the file cannot be written") +
               "): this run's changes are kept in memory and saved once the file takes writes again");
}

void SqliteStore::TrySave() {
    if (onFile_ || !mayRetry_ || InBatch() || !db_) return;
    if (!unsavedDeleteAll_ && unsaved_.empty()) return;
    // A read-only file or folder stays so until someone changes it: two cheap checks before SQLite opens anything.
    std::error_code ec;
    const std::filesystem::path dir = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
    if (access(dir.c_str(), W_OK) != 0) return;
    if (std::filesystem::exists(file_, ec) && access(file_.c_str(), W_OK) != 0) return;
    sqlite3* file = nullptr;
    std::string why;
    SaveProblem problem = problem_;
    bool salvage = false;
    const Opened opened = OpenFile(file, why, problem, salvage);
    if (opened != Opened::Ok) {
        if (opened == Opened::Damaged) {
            mayRetry_ = false;
            Log::Error("progress store " + file_.string() + " fails its check now (" + why + "); this run's progress stays in memory");
        }
        problem_ = problem;
        return;
    }
    const size_t changes = unsaved_.size() + (unsavedDeleteAll_ ? 1 : 0);
    sqlite3_stmt* upsert = nullptr;
    int rc = sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && unsavedDeleteAll_) {
        if (beforeWrite) beforeWrite(Write{Write::Kind::DeleteAll, {}, 0});
        rc = sqlite3_exec(file, "DELETE FROM progress", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(file, "INSERT INTO progress(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, &upsert, nullptr);
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        // A key missing from memory was deleted with every other one, which the file has just done too.
        sqlite3_bind_text(get_, 1, it->data(), static_cast<int>(it->size()), SQLITE_TRANSIENT);
        const bool present = sqlite3_step(get_) == SQLITE_ROW;
        const int32_t value = present ? ValueAt(get_, 0, *it) : 0;
        sqlite3_reset(get_);
        sqlite3_clear_bindings(get_);
        if (!present) continue;
        if (beforeWrite) beforeWrite(Write{Write::Kind::Set, *it, value});
        sqlite3_bind_text(upsert, 1, it->data(), static_cast<int>(it->size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert, 2, value);
        rc = sqlite3_step(upsert) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(file);
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    if (rc == SQLITE_OK) {
        if (beforeWrite) beforeWrite(Write{Write::Kind::Commit, {}, 0});
        rc = sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        problem_ = FullDisk(file, rc) ? SaveProblem::StorageFull : SaveProblem::ReadOnly;
        if (!sqlite3_get_autocommit(file)) sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(file);
        return;
    }
    Close();
    db_ = file;
    onFile_ = true;
    problem_ = SaveProblem::None;
    unsaved_.clear();
    unsavedDeleteAll_ = false;
    if (!Prepare(why)) Log::Error("progress store " + file_.string() + ": " + why);
    Log::Info("progress store " + file_.string() + " takes writes again; this run's " + std::to_string(changes) +
              (changes == 1 ? " change is" : " changes are") + " saved");
}

void SqliteStore::BeginBatch() {
    batchOps_.clear();
    if (!db_) return;
    if (onFile_) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, &err);
        if (rc == SQLITE_OK) return;
        const std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        MoveToMemory(rc == SQLITE_OK ? SQLITE_ERROR : sqlite3_extended_errcode(db_), "cannot begin a batch of writes (" + why + ")");
    }
    Exec("BEGIN");
}

void SqliteStore::EndBatch(bool commit) {
    const std::vector<Op> ops = std::move(batchOps_);
    batchOps_.clear();
    if (!db_) return;
    if (!commit) {
        Log::Warn("progress store " + file_.string() + ": a batch of writes was interrupted; rolled back whole");
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        return;
    }
    if (!onFile_) {
        Exec("COMMIT");
        TrySave();
        return;
    }
    if (!ops.empty() && beforeWrite) beforeWrite(Write{Write::Kind::Commit, {}, 0});
    char* err = nullptr;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err) == SQLITE_OK) return;
    const std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    const int code = sqlite3_extended_errcode(db_);
    if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    MoveToMemory(code, "cannot commit a batch of writes (" + why + ")");
    for (const Op& op : ops) {
        ApplyToMemory(op);
        MarkUnsaved(op);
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
