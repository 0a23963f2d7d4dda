// Finds resource files under the assets root and reads text resources.
#include "platform/Resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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

std::filesystem::path Resources::DefaultRoot() {
    if (const char* env = std::getenv("KEYFALL_ASSETS"); env && *env) return env;
#ifdef KF_ASSETS_DIR
    return KF_ASSETS_DIR;
#else
    return "assets";
#endif
}

}  // namespace kf
