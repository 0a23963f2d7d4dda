// A folder of its own under /tmp for one test, removed with everything in it (made writable first, for the tests
// of read-only folders).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kf::test {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "keyfall") {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace kf::test
