// Reading a small file from a folder the player (or anything else) may have put anything in: only a regular file is
// read, never more than it may hold, and opening it never waits (a FIFO or a device is refused before a byte is read).
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kf {

// The file's bytes; nullopt when there is no such file (`why` empty) or when it is not read (`why` says why: not a
// regular file, larger than `maxBytes`, a read error).
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, size_t maxBytes, std::string& why);

}  // namespace kf
