// Finds resource files under the assets root and reads text resources.
#include "platform/Resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kf {

std::optional<std::filesystem::path> Resources::Find(std::string_view path) const {
    const std::filesystem::path rel(path);
    if (path.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    const auto base = root_ / rel;
    if (std::filesystem::is_regular_file(base, ec)) return base;
    for (const char* ext : {".json", ".txt", ".ogg", ".wav", ".png"}) {
        auto candidate = base;
        candidate += ext;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    auto file = Find(path);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
// An assets folder is one that holds the catalogue.
bool HoldsAssets(const std::filesystem::path& dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_regular_file(dir / "catalogue.json", ec);
}
}  // namespace

std::filesystem::path Resources::DefaultRoot() {
    if (const char* env = std::getenv("KEYFALL_ASSETS"); env && *env) return env;
    // Beside the executable (an unpacked folder), then the installed data folder (bin/../share/keyfall), then the
    // source tree the build came from: the game runs from any working directory.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto dir = exe.parent_path();
        if (HoldsAssets(dir / "assets")) return dir / "assets";
#ifdef KF_DATA_FROM_BIN
        const auto installed = (dir / KF_DATA_FROM_BIN / "assets").lexically_normal();
        if (HoldsAssets(installed)) return installed;
#endif
    }
#ifdef KF_ASSETS_DIR
    if (HoldsAssets(KF_ASSETS_DIR)) return KF_ASSETS_DIR;
#endif
    return "assets";
}

}  // namespace kf
