// Sprite sheets (a PNG and a JSON list of frames under assets/sprites/) and the textures backends draw.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace kf {

class Resources;

// Pixels, straight RGBA8, row-major from the top. Backends cache their own texture in `backend`.
struct Texture {
    struct Backend {
        virtual ~Backend() = default;
    };
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string name;   // the resource or address it came from, for dumps and logs
    mutable std::shared_ptr<Backend> backend;
};
using TexturePtr = std::shared_ptr<const Texture>;

struct SpriteFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;          // pixels in the sheet's image, top-left origin
    int border[4] = {0, 0, 0, 0};            // nine-slice borders: left, top, right, bottom (pixels)
};

struct SpriteSheet {
    std::string name;                 // "tiles", "digits"
    std::string imageFile;            // full path of the PNG
    float pixelsPerUnit = 1.f;        // pixels per UI unit
    std::vector<SpriteFrame> frames;
    std::map<std::string, Color> colors;
    mutable std::shared_ptr<Texture::Backend> texture;   // loaded by the renderer on first draw

    [[nodiscard]] int IndexOf(std::string_view frameName) const;
};

// One frame of a sheet. An empty sprite draws nothing.
struct Sprite {
    const SpriteSheet* sheet = nullptr;
    int index = -1;
    [[nodiscard]] bool Valid() const { return sheet && index >= 0 && index < static_cast<int>(sheet->frames.size()); }
    [[nodiscard]] const SpriteFrame* Frame() const { return Valid() ? &sheet->frames[static_cast<size_t>(index)] : nullptr; }
    // Natural size in UI units.
    [[nodiscard]] Vector2 Size() const;
    // "sheet/frame", or "" for an empty sprite: how dumps name it.
    [[nodiscard]] std::string Name() const;
    bool operator==(const Sprite& o) const { return sheet == o.sheet && index == o.index; }
};

// Loads sheets on demand and keeps them for the run.
class SpriteLibrary {
public:
    explicit SpriteLibrary(const Resources& resources) : resources_(resources) {}
    // nullptr (and one log line) when the sheet is missing or its JSON is broken.
    const SpriteSheet* Sheet(std::string_view name);
    // Says that these sheets are drawn soon: their frame lists are read now and each sheet is queued once for the
    // backend, which may decode its pixels ahead of the first draw (a backend that does not simply never asks).
    void Prefetch(std::initializer_list<std::string_view> names);
    void Prefetch(std::string_view name);
    // The sheets queued since the last call, in the order asked; the backend takes them once a frame.
    [[nodiscard]] std::vector<const SpriteSheet*> TakePrefetches();
    // The first screen is up and usable: a backend that decodes pictures only when asked may now make the queued
    // sheets' textures in the background, so that a later screen's first frame has its pictures.
    void WarmAhead() { warmAhead_ = true; }
    [[nodiscard]] bool WarmAheadAllowed() const { return warmAhead_; }
    // A frame by "sheet/frame" name or "sheet#index"; an empty sprite (and one log line) when not found.
    Sprite Get(std::string_view sheetAndFrame);
    Sprite Get(std::string_view sheet, int index);
    // Parses a sheet's JSON; exposed for tests and tools.
    static std::optional<SpriteSheet> Parse(std::string_view json, std::string name, std::string* error);
private:
    const Resources& resources_;
    std::map<std::string, std::unique_ptr<SpriteSheet>, std::less<>> sheets_;
    std::map<std::string, bool, std::less<>> failed_;
    std::vector<const SpriteSheet*> prefetch_;
    std::vector<const SpriteSheet*> prefetched_;   // every sheet ever queued, so each is queued once
    bool warmAhead_ = false;
};

}  // namespace kf
