// Standard Base64 (RFC 4648 alphabet, '=' padding). The decoder reports malformed input instead of guessing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kf {

[[nodiscard]] std::string Base64Encode(std::string_view bytes);
// Whitespace (spaces, tabs, line breaks) between groups is skipped. On malformed input returns nothing and, when
// `error` is given, says what is wrong and at which character.
[[nodiscard]] std::optional<std::string> Base64Decode(std::string_view text, std::string* error = nullptr);

}  // namespace kf
