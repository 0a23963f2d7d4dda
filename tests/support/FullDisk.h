// A full disk for SQLite, made with its own file layer: while `full` is set, nothing may grow (a write past a file's
// end fails as the system's would with ENOSPC, a shared-memory region that does not exist yet cannot be made), and
// writes inside what a file already holds still go through, as on a real disk with no free blocks.
#pragma once
#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace kf::test {

class FullDisk {
public:
    static inline std::atomic<bool> full{false};
    // Writes and shared-memory regions refused since the disk last filled up.
    static inline std::atomic<int> refused{0};

    // Made SQLite's default file layer for the object's lifetime; starts with room to spare.
    FullDisk() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "kf-full-disk";
        vfs_.szOsFile = static_cast<int>(sizeof(File));
        vfs_.xOpen = Open;
        vfs_.pNext = nullptr;
        sqlite3_vfs_register(&vfs_, 1);
        full = false;
        refused = 0;
    }
    ~FullDisk() {
        full = false;
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    static void Fill() {
        refused = 0;
        full = true;
    }
    static void Free() { full = false; }

private:
    struct File {
        sqlite3_file base;   // first: SQLite sees a File as its own sqlite3_file
        sqlite3_file* inner;
    };
    static sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real_->szOsFile));
        const int rc = real_->xOpen(real_, name, file->inner, flags, outFlags);
        if (rc != SQLITE_OK || !file->inner->pMethods) {
            sqlite3_free(file->inner);
            file->base.pMethods = nullptr;
            return rc;
        }
        static sqlite3_io_methods methods = MakeMethods(*file->inner->pMethods);
        file->base.pMethods = &methods;
        return rc;
    }

    static sqlite3_io_methods MakeMethods(const sqlite3_io_methods& real) {
        sqlite3_io_methods m = real;
        m.xClose = [](sqlite3_file* g) {
            sqlite3_file* in = Inner(g);
            const int r = in->pMethods->xClose(in);
            sqlite3_free(in);
            return r;
        };
        m.xWrite = [](sqlite3_file* g, const void* data, int amount, sqlite3_int64 offset) {
            sqlite3_file* in = Inner(g);
            if (full) {
                sqlite3_int64 size = 0;
                if (in->pMethods->xFileSize(in, &size) == SQLITE_OK && offset + amount > size) {
                    ++refused;
                    errno = ENOSPC;
                    return SQLITE_FULL;
                }
            }
            return in->pMethods->xWrite(in, data, amount, offset);
        };
        m.xShmMap = [](sqlite3_file* g, int region, int size, int extend, void volatile** out) {
            sqlite3_file* in = Inner(g);
            if (full && extend) {
                // Only a region the file already holds can be mapped.
                const int rc = in->pMethods->xShmMap(in, region, size, 0, out);
                if (rc != SQLITE_OK || *out) return rc;
                ++refused;
                errno = ENOSPC;
                return SQLITE_IOERR_SHMSIZE;
            }
            return in->pMethods->xShmMap(in, region, size, extend, out);
        };
#define KF_FORWARD(name) [](sqlite3_file* g, auto... a) { sqlite3_file* in = Inner(g); return in->pMethods->name(in, a...); }
        m.xRead = KF_FORWARD(xRead);
        m.xTruncate = KF_FORWARD(xTruncate);
        m.xSync = KF_FORWARD(xSync);
        m.xFileSize = KF_FORWARD(xFileSize);
        m.xLock = KF_FORWARD(xLock);
        m.xUnlock = KF_FORWARD(xUnlock);
        m.xCheckReservedLock = KF_FORWARD(xCheckReservedLock);
        m.xFileControl = KF_FORWARD(xFileControl);
        m.xSectorSize = KF_FORWARD(xSectorSize);
        m.xDeviceCharacteristics = KF_FORWARD(xDeviceCharacteristics);
        m.xShmLock = KF_FORWARD(xShmLock);
        m.xShmBarrier = [](sqlite3_file* g) { Inner(g)->pMethods->xShmBarrier(Inner(g)); };
        m.xShmUnmap = KF_FORWARD(xShmUnmap);
        m.xFetch = KF_FORWARD(xFetch);
        m.xUnfetch = KF_FORWARD(xUnfetch);
#undef KF_FORWARD
        return m;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
};

}  // namespace kf::test
