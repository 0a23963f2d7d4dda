// Sprite sheet loading: the JSON frame list is parsed here; pixels are left to the renderer, which may take the
// prefetch queue to decode them ahead of the first draw.
#include "platform/Sprites.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace kf {

// Turns JSON frame lists into sheets and hands out sprites that point into them. Every lookup goes
// through Sheet, which answers from the loaded or failed map and otherwise loads, parses and
// stores, so a name costs one load attempt. Both Get forms and Prefetch build on it. Sheets are
// held by unique_ptr and not erased in this code, which is what lets sprites and the two prefetch
// lists keep plain pointers to them.
int SpriteSheet::IndexOf(std::string_view frameName) const {
    // The first match wins: of two frames with the same name, only the earlier can be reached by
    // name.
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == frameName) return static_cast<int>(i);
    return -1;
}

Vector2 Sprite::Size() const {
    const auto* f = Frame();
    if (!f) return {0, 0};
    // A frame 64 pixels wide at 2 pixels per unit is 32 units wide.
    return {f->w / sheet->pixelsPerUnit, f->h / sheet->pixelsPerUnit};
}

std::string Sprite::Name() const {
    const auto* f = Frame();
    return f ? sheet->name + "/" + f->name : std::string();
}

namespace {
std::optional<Color> ParseHexColor(const std::string& s) {
    // The lengths count the '#': 7 is "#rrggbb", 9 is "#rrggbbaa".
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    unsigned v = 0;
    auto r = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
    // from_chars stops at the first character that is not a hex digit, so the end pointer must be
    // checked too; otherwise "#12xx56" would pass as 0x12.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (s.size() == 7) return Color::Hex(v);
    // With eight digits red sits in the top byte: "#ff800040" gives r 1, g 0.502, b 0 and a 0.251.
    return Color{((v >> 24) & 0xff) / 255.f, ((v >> 16) & 0xff) / 255.f, ((v >> 8) & 0xff) / 255.f, (v & 0xff) / 255.f};
}
}  // namespace

// A bad image, name, size or position, or a pixelsPerUnit out of range, fails the whole sheet with
// a reason in `error`, which may be null. A malformed border or colour, or a pixelsPerUnit that is
// not a number, is passed over and the default stays.
std::optional<SpriteSheet> SpriteLibrary::Parse(std::string_view json, std::string name, std::string* error) {
    // The last argument turns exceptions off, so broken text comes back as a discarded value,
    // which is tested below.
    Json doc = Json::parse(json, nullptr, false);
    auto fail = [&](std::string why) -> std::optional<SpriteSheet> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    if (!doc.contains("frames") || !doc["frames"].is_array()) return fail("no \"frames\" array");
    SpriteSheet sheet;
    sheet.name = std::move(name);
    if (doc.contains("image")) {
        if (!doc["image"].is_string()) return fail("\"image\" is not a string");
        sheet.imageFile = doc["image"].get<std::string>();
    }
    if (doc.contains("pixelsPerUnit") && doc["pixelsPerUnit"].is_number()) {
        const double ppu = doc["pixelsPerUnit"].get<double>();
        // Written as a negated range so that a NaN would fail as well. The lower limit keeps Size
        // from dividing by zero.
        if (!(ppu >= 1e-3 && ppu <= 1e6)) return fail("pixelsPerUnit must be from 0.001 to 1000000");
        sheet.pixelsPerUnit = static_cast<float>(ppu);
    }
    size_t i = 0;
    for (const auto& f : doc["frames"]) {
        const std::string frame = "frame " + std::to_string(i);
        if (!f.is_object()) return fail(frame + " is not an object");
        SpriteFrame fr;
        // A frame without a name is called by its index, so the third one is found as "sheet/2".
        fr.name = std::to_string(i);
        if (f.contains("name")) {
            if (!f["name"].is_string()) return fail(frame + " has a name that is not a string");
            fr.name = f["name"].get<std::string>();
        }
        // Every number a frame gives is a whole number in pixels, from 0 to the int range.
        auto whole = [&f](const char* key, bool required, int& out) {
            // A missing optional key succeeds and leaves `out` at its default of 0.
            if (!f.contains(key)) return !required;
            const Json& v = f[key];
            if (!v.is_number_integer()) return false;
            // Unsigned values are compared as unsigned first, since one above the int64 range
            // would turn negative if read as int64.
            if (v.is_number_unsigned()) {
                const auto u = v.get<uint64_t>();
                if (u > static_cast<uint64_t>(INT32_MAX)) return false;
                out = static_cast<int>(u);
                return true;
            }
            const auto n = v.get<int64_t>();
            if (n < 0 || n > INT32_MAX) return false;
            out = static_cast<int>(n);
            return true;
        };
        if (!whole("w", true, fr.w) || !whole("h", true, fr.h))
            return fail(frame + " has no whole w and h from 0 to " + std::to_string(INT32_MAX));
        if (!whole("x", false, fr.x) || !whole("y", false, fr.y))
            return fail(frame + " has an x or y that is not a whole number from 0 to " + std::to_string(INT32_MAX));
        if (f.contains("border") && f["border"].is_array() && f["border"].size() == 4)
            for (size_t k = 0; k < 4; ++k) {
                const Json& b = f["border"][k];
                int v = 0;
                if (b.is_number_integer() && b.get<int64_t>() >= 0 && b.get<int64_t>() <= INT32_MAX) v = static_cast<int>(b.get<int64_t>());
                fr.border[k] = v;
            }
        sheet.frames.push_back(std::move(fr));
        ++i;
    }
    if (doc.contains("colors") && doc["colors"].is_object())
        for (auto& [k, v] : doc["colors"].items())
            if (v.is_string())
                if (auto c = ParseHexColor(v.get<std::string>())) sheet.colors[k] = *c;
    return sheet;
}

const SpriteSheet* SpriteLibrary::Sheet(std::string_view name) {
    if (auto it = sheets_.find(name); it != sheets_.end()) return it->second.get();
    // A failed name is remembered, so a sheet asked for every frame is neither loaded nor logged
    // again.
    if (failed_.count(name)) return nullptr;
    const std::string path = "sprites/" + std::string(name);
    auto text = resources_.LoadText(path);
    // Stands when there is no text at all; Parse replaces it with its own reason.
    std::string why = "missing";
    std::optional<SpriteSheet> sheet;
    if (text) sheet = Parse(*text, std::string(name), &why);
    if (!sheet) {
        Log::Error("sprite sheet " + path + ".json: " + why + "; its pictures are not shown");
        failed_.emplace(std::string(name), true);
        return nullptr;
    }
    // A PNG with the sheet's own name wins over the "image" given in the JSON. If neither is
    // found, imageFile keeps the text from the JSON.
    if (auto file = resources_.Find(path + ".png")) sheet->imageFile = file->string();
    else if (!sheet->imageFile.empty()) {
        if (auto f2 = resources_.Find("sprites/" + sheet->imageFile)) sheet->imageFile = f2->string();
    }
    auto owned = std::make_unique<SpriteSheet>(std::move(*sheet));
    const SpriteSheet* raw = owned.get();
    sheets_.emplace(std::string(name), std::move(owned));
    return raw;
}

void SpriteLibrary::Prefetch(std::string_view name) {
    const SpriteSheet* sheet = Sheet(name);
    if (!sheet || std::find(prefetched_.begin(), prefetched_.end(), sheet) != prefetched_.end()) return;
    prefetched_.push_back(sheet);
    prefetch_.push_back(sheet);
}

void SpriteLibrary::Prefetch(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) Prefetch(n);
}

std::vector<const SpriteSheet*> SpriteLibrary::TakePrefetches() {
    std::vector<const SpriteSheet*> out;
    // Only the queue is emptied. prefetched_ keeps its entries, so a sheet taken here is not
    // queued a second time.
    out.swap(prefetch_);
    return out;
}

Sprite SpriteLibrary::Get(std::string_view sheetName, int index) {
    Sprite s{Sheet(sheetName), index};
    // When the sheet itself is missing, Sheet has dealt with the logging, so only a bad index
    // warns here.
    if (s.sheet && !s.Valid()) Log::Warn("sprite sheet " + std::string(sheetName) + " has no frame " + std::to_string(index));
    return s.Valid() ? s : Sprite{};
}

Sprite SpriteLibrary::Get(std::string_view sheetAndFrame) {
    const auto hash = sheetAndFrame.find('#');
    if (hash != std::string_view::npos) {
        // from_chars leaves the value alone when it finds no digits, so "tiles#" keeps -1 and ends
        // as an empty sprite.
        int index = -1;
        auto num = sheetAndFrame.substr(hash + 1);
        std::from_chars(num.data(), num.data() + num.size(), index);
        return Get(sheetAndFrame.substr(0, hash), index);
    }
    // The split is at the first slash, so "ui/icons/star" means frame "icons/star" of sheet "ui".
    const auto slash = sheetAndFrame.find('/');
    if (slash == std::string_view::npos) return {};
    const auto* sheet = Sheet(sheetAndFrame.substr(0, slash));
    if (!sheet) return {};
    const int index = sheet->IndexOf(sheetAndFrame.substr(slash + 1));
    if (index < 0) {
        Log::Warn("sprite " + std::string(sheetAndFrame) + " not found");
        return {};
    }
    return {sheet, index};
}

}  // namespace kf
