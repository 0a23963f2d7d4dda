// Sprite sheet loading: the JSON frame list is parsed here; pixels are left to the renderer.
#include "platform/Sprites.h"

#include <charconv>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace kf {

int SpriteSheet::IndexOf(std::string_view frameName) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == frameName) return static_cast<int>(i);
    return -1;
}

Vector2 Sprite::Size() const {
    const auto* f = Frame();
    if (!f) return {0, 0};
    return {f->w / sheet->pixelsPerUnit, f->h / sheet->pixelsPerUnit};
}

std::string Sprite::Name() const {
    const auto* f = Frame();
    return f ? sheet->name + "/" + f->name : std::string();
}

namespace {
std::optional<Color> ParseHexColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    unsigned v = 0;
    auto r = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (s.size() == 7) return Color::Hex(v);
    return Color{((v >> 24) & 0xff) / 255.f, ((v >> 16) & 0xff) / 255.f, ((v >> 8) & 0xff) / 255.f, (v & 0xff) / 255.f};
}
}  // namespace

std::optional<SpriteSheet> SpriteLibrary::Parse(std::string_view json, std::string name, std::string* error) {
    Json doc = Json::parse(json, nullptr, false);
    auto fail = [&](std::string why) -> std::optional<SpriteSheet> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    if (!doc.contains("frames") || !doc["frames"].is_array()) return fail("no \"frames\" array");
    SpriteSheet sheet;
    sheet.name = std::move(name);
    sheet.imageFile = doc.value("image", std::string());
    if (doc.contains("pixelsPerUnit") && doc["pixelsPerUnit"].is_number()) sheet.pixelsPerUnit = doc["pixelsPerUnit"].get<float>();
    if (sheet.pixelsPerUnit <= 0) return fail("pixelsPerUnit must be above 0");
    size_t i = 0;
    for (const auto& f : doc["frames"]) {
        if (!f.is_object() || !f.contains("w") || !f.contains("h") || !f["w"].is_number_integer() || !f["h"].is_number_integer())
            return fail("frame " + std::to_string(i) + " has no integer w and h");
        SpriteFrame fr;
        fr.name = f.value("name", std::to_string(i));
        fr.x = f.value("x", 0);
        fr.y = f.value("y", 0);
        fr.w = f["w"].get<int>();
        fr.h = f["h"].get<int>();
        if (fr.w < 0 || fr.h < 0 || fr.x < 0 || fr.y < 0) return fail("frame " + std::to_string(i) + " has a negative value");
        if (f.contains("border") && f["border"].is_array() && f["border"].size() == 4)
            for (int k = 0; k < 4; ++k) fr.border[k] = f["border"][static_cast<size_t>(k)].is_number_integer() ? f["border"][static_cast<size_t>(k)].get<int>() : 0;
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
    if (failed_.count(name)) return nullptr;
    const std::string path = "sprites/" + std::string(name);
    auto text = resources_.LoadText(path);
    std::string why = "missing";
    std::optional<SpriteSheet> sheet;
    if (text) sheet = Parse(*text, std::string(name), &why);
    if (!sheet) {
        Log::Error("sprite sheet " + path + ".json: " + why + "; its pictures are not shown");
        failed_.emplace(std::string(name), true);
        return nullptr;
    }
    if (auto file = resources_.Find(path + ".png")) sheet->imageFile = file->string();
    else if (!sheet->imageFile.empty()) {
        if (auto f2 = resources_.Find("sprites/" + sheet->imageFile)) sheet->imageFile = f2->string();
    }
    auto owned = std::make_unique<SpriteSheet>(std::move(*sheet));
    const SpriteSheet* raw = owned.get();
    sheets_.emplace(std::string(name), std::move(owned));
    return raw;
}

Sprite SpriteLibrary::Get(std::string_view sheetName, int index) {
    Sprite s{Sheet(sheetName), index};
    if (s.sheet && !s.Valid()) Log::Warn("sprite sheet " + std::string(sheetName) + " has no frame " + std::to_string(index));
    return s.Valid() ? s : Sprite{};
}

Sprite SpriteLibrary::Get(std::string_view sheetAndFrame) {
    const auto hash = sheetAndFrame.find('#');
    if (hash != std::string_view::npos) {
        int index = -1;
        auto num = sheetAndFrame.substr(hash + 1);
        std::from_chars(num.data(), num.data() + num.size(), index);
        return Get(sheetAndFrame.substr(0, hash), index);
    }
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
