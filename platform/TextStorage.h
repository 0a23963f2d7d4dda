// Named texts kept by the platform beside the progress (the page's storage in the browser): what the player's own
// songs are kept in where there is no data folder.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kf {

class TextStorage {
public:
    virtual ~TextStorage() = default;
    [[nodiscard]] virtual std::optional<std::string> Get(const std::string& key) = 0;
    // False when the text was not kept (the storage is full or refuses it).
    virtual bool Set(const std::string& key, const std::string& text) = 0;
    virtual void Remove(const std::string& key) = 0;
    // The keys that start with `prefix`, and the length of a key's text (0 when it has none).
    [[nodiscard]] virtual std::vector<std::string> Keys(const std::string& prefix) = 0;
    [[nodiscard]] virtual size_t Length(const std::string& key) = 0;
};

}  // namespace kf
