// The progress store in the browser: the key-value map kept as one JSON object under one localStorage key, written
// whole on every change, so each write (and each batch, written once at its end) lands entirely or not at all.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ProgressStore.h"
#include "platform/TextStorage.h"

namespace kf {

class WebStore final : public ProgressStore {
public:
    // Reads the stored map. Text that is not a JSON object is kept aside under `<key>.corrupt-<unix time>` (with
    // `-1`, `-2` ... when taken) and the store starts fresh; a page without storage keeps its progress in memory.
    explicit WebStore(std::string key = "keyfall.progress");

    [[nodiscard]] int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override;
    void DeleteAll() override;
    [[nodiscard]] std::map<std::string, int32_t> All() override { return values_; }
    // A page without storage is read-only; a refused write (the quota) is storage full until a write is taken. Every
    // write stores the whole map, so the first one taken again saves all of the visit's changes.
    [[nodiscard]] SaveProblem Problem() const override { return memoryOnly_ ? SaveProblem::ReadOnly : problem_; }

    // The map as stored, and the map read back from stored text (values clamped to 32 bits, texts dropped, each
    // said once in the log); nothing when the text is not a JSON object.
    [[nodiscard]] static std::string Encode(const std::map<std::string, int32_t>& values);
    [[nodiscard]] static std::optional<std::map<std::string, int32_t>> Decode(const std::string& text);

protected:
    void BeginBatch() override { before_ = values_; }
    void EndBatch(bool commit) override;

private:
    void Save();
    std::string key_;
    bool memoryOnly_ = false;
    SaveProblem problem_ = SaveProblem::None;
    std::map<std::string, int32_t> values_;
    std::optional<std::map<std::string, int32_t>> before_;
};

// Texts of their own keys in the page's localStorage, beside the progress (the player's own songs' charts).
class PageTexts final : public TextStorage {
public:
    [[nodiscard]] std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& text) override;
    void Remove(const std::string& key) override;
    [[nodiscard]] std::vector<std::string> Keys(const std::string& prefix) override;
    [[nodiscard]] size_t Length(const std::string& key) override;
};

}  // namespace kf
