// Resources by path without extension under the assets folder: "metadata/Corvale-Moonlight", "SoundNotes/60".
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kf {

class Resources {
public:
    explicit Resources(std::filesystem::path root) : root_(std::move(root)) {}
    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
    // The file for a resource path: the path itself if it names a file, else the first of its known extensions
    // (.json .txt .ogg .wav .png). Paths that climb out of the root ("..", absolute) find nothing.
    [[nodiscard]] std::optional<std::filesystem::path> Find(std::string_view path) const;
    // The whole text of a text resource, or nothing when missing or unreadable.
    [[nodiscard]] std::optional<std::string> LoadText(std::string_view path) const;
    // The assets folder next to the executable's source tree, or KEYFALL_ASSETS from the environment.
    [[nodiscard]] static std::filesystem::path DefaultRoot();
private:
    std::filesystem::path root_;
};

}  // namespace kf
