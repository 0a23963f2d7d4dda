// The soak's assets folder: the shipped catalogue with short songs of our own between its levels, in a temporary
// folder that links the shipped pictures, sounds and charts. Short songs keep a thousand games to minutes; the
// shipped ones keep every kind of tile, the featured singers and the Hot page in play.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kf::soak {

class SoakAssets {
public:
    // Builds the folder under `parent`. On failure `error` says why and Root() is empty.
    SoakAssets(const std::filesystem::path& shipped, const std::filesystem::path& parent, int shortSongs, uint64_t seed);

    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
    [[nodiscard]] const std::string& Error() const { return error_; }
    // Number of levels in the catalogue, and whether the level at an index is one of the short songs.
    [[nodiscard]] int Levels() const { return static_cast<int>(isShort_.size()); }
    [[nodiscard]] bool IsShort(int index) const;

private:
    std::filesystem::path root_;
    std::string error_;
    std::vector<bool> isShort_;
};

}  // namespace kf::soak
