// The downloaded content text of the cross-promotion panel: "<display name>_<store package>[_anything]". It comes
// from outside the game, so the package must look like a store package and the name is cleaned before it is shown.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kf {

struct PromoContent {
    // Characters (code points) of the display name that are kept.
    static constexpr size_t kNameLength = 64;

    std::string name;      // field 0, cleaned: valid UTF-8, no control characters, at most kNameLength characters
    std::string package;   // field 1 without its trailing line break; a valid store package name

    // Splits at every underscore and uses fields 0 and 1. Nothing (and `why`) when there is no underscore or field 1
    // is not a store package name once one trailing line break ("\n", "\r\n" or "\r") is dropped.
    [[nodiscard]] static std::optional<PromoContent> Parse(std::string_view text, std::string* why = nullptr);
    // Letters, digits and dots, in dot-separated parts none of which is empty.
    [[nodiscard]] static bool IsStorePackage(std::string_view id);
    // A field shown as plain text: invalid UTF-8, control and direction-changing characters dropped, cut to
    // kNameLength characters.
    [[nodiscard]] static std::string DisplayName(std::string_view field);
};

}  // namespace kf
