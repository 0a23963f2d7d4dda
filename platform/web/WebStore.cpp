// localStorage under the progress store's contract: every write outside a batch is stored before it returns.
#include "platform/web/WebStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/web/WebGlue.h"

namespace kf {

namespace {
// Both bounds are whole numbers that a double holds exactly, so clamping in double and then
// casting to int32_t cannot overflow.
constexpr double kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();

// The stored text of a key; `unusable` when the page has no storage (a privacy mode, a sandboxed frame).
std::optional<std::string> Read(const std::string& key, bool& unusable) {
    char* p = kfweb_storage_get(key.c_str());
    // The page answers with a pointer of -1 for no storage and null for no text. Neither may be
    // read or freed, so both leave before the copy; any other pointer is a heap buffer this
    // function must free.
    unusable = reinterpret_cast<intptr_t>(p) == -1;
    if (!p || unusable) return std::nullopt;
    std::string text(p);
    std::free(p);
    return text;
}
}  // namespace

std::string WebStore::Encode(const std::map<std::string, int32_t>& values) {
    Json j = Json::object();
    for (const auto& [k, v] : values) j[k] = v;
    // Invalid UTF-8 in a key is written as the replacement character; the default handler would
    // throw here and the save would be lost.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::map<std::string, int32_t>> WebStore::Decode(const std::string& text) {
    // With exceptions off, a syntax error comes back as a discarded value, which is tested before
    // anything else.
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    std::map<std::string, int32_t> out;
    for (const auto& [k, v] : j.items()) {
        if (v.is_number_integer()) {
            // The unsigned case is read apart because 18446744073709551615 taken as int64_t would
            // become -1; as a double it clamps to 2147483647.
            const double d = v.is_number_unsigned() ? static_cast<double>(v.get<uint64_t>()) : static_cast<double>(v.get<int64_t>());
            if (d < kMin || d > kMax) Log::Warn("progress: " + k + " holds " + v.dump() + ", not a 32-bit integer; read as the nearest one");
            out[k] = static_cast<int32_t>(std::clamp(d, kMin, kMax));
        } else if (v.is_number()) {
            const double d = v.get<double>();
            Log::Warn("progress: " + k + " holds " + v.dump() + ", not a 32-bit integer; read as the nearest one");
            // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN passes through
            // clamp unchanged and has no defined cast to an integer, hence its own case.
            out[k] = std::isnan(d) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(d), kMin, kMax));
        } else {
            Log::Warn("progress: " + k + " holds " + v.dump() + ", not a number; read as missing");
        }
    }
    return out;
}

WebStore::WebStore(std::string key) : key_(std::move(key)) {
    bool unusable = false;
    const std::optional<std::string> text = Read(key_, unusable);
    if (unusable) {
        memoryOnly_ = true;
        Log::Error("progress: the browser gives this page no storage; progress lasts for this visit only");
        return;
    }
    if (!text) return;   // a first visit
    if (auto values = Decode(*text)) {
        values_ = std::move(*values);
        return;
    }
    // Kept aside, never written over: the player's data may still be read back by hand.
    const std::string base = key_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string aside = base;
    // Two unreadable texts met within the same second share a base name; the suffix keeps the
    // second from replacing the first.
    for (int n = 1; Read(aside, unusable); ++n) aside = base + "-" + std::to_string(n);
    const bool kept = kfweb_storage_set(aside.c_str(), text->c_str()) == 1;
    Log::Error("progress: the stored progress is not readable; " +
               (kept ? "kept aside as " + aside : std::string("it could not be kept aside")) + ", starting fresh");
    Save();
}

// A key never set reads as 0, the same as a stored 0, and the lookup adds no entry.
int32_t WebStore::GetInt(std::string_view key) {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? 0 : it->second;
}

void WebStore::SetInt(std::string_view key, int32_t value) {
    values_[std::string(key)] = value;
    if (!InBatch()) Save();
}

void WebStore::DeleteAll() {
    values_.clear();
    if (!InBatch()) Save();
}

// Changes made in a batch are already in values_ but not yet stored, so a rollback only puts back
// the copy taken by BeginBatch and writes nothing.
void WebStore::EndBatch(bool commit) {
    if (!commit && before_) values_ = std::move(*before_);
    before_.reset();
    if (commit) Save();
}

void WebStore::Save() {
    if (memoryOnly_) return;
    if (kfweb_storage_set(key_.c_str(), Encode(values_).c_str()) == 1) {
        if (problem_ != SaveProblem::None) Log::Info("progress: the browser takes the progress again; this visit's changes are saved");
        problem_ = SaveProblem::None;
        return;
    }
    // problem_ remembers the last outcome, so a run of refusals is logged once, at its start, and
    // the recovery once, at its end.
    if (problem_ == SaveProblem::None)
        Log::Error("progress: the browser refused to store the progress (storage full or blocked); changes are kept for this visit and saved once it takes them");
    problem_ = SaveProblem::StorageFull;
}

// A missing key and a page without storage both give nothing; the caller cannot tell them apart.
std::optional<std::string> PageTexts::Get(const std::string& key) {
    bool unusable = false;
    return Read(key, unusable);
}

bool PageTexts::Set(const std::string& key, const std::string& text) {
    // The length is passed on as an int, which a larger size would not fit.
    if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
    return kfweb_storage_put(key.c_str(), text.data(), static_cast<int>(text.size())) == 1;
}

void PageTexts::Remove(const std::string& key) { kfweb_storage_remove(key.c_str()); }

std::vector<std::string> PageTexts::Keys(const std::string& prefix) {
    std::vector<std::string> out;
    char* p = kfweb_storage_keys(prefix.c_str());
    if (!p) return out;
    std::string all(p);
    std::free(p);
    // The keys arrive as one text parted by newlines, and empty pieces are skipped: "a\nb\n" gives
    // a and b, then at reaches 4, the size, and the loop ends.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        if (end > at) out.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

size_t PageTexts::Length(const std::string& key) {
    const double n = kfweb_storage_length(key.c_str());
    // Zero, a negative number and NaN all fail the test and give 0, so none of them reaches the
    // unsigned cast.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace kf
