// Textures of the SDL renderer, cached inside the engine's Texture and SpriteSheet; PNG decoding for downloads; and
// the sheet decoder, which turns sheet images into pixels on worker threads so that the main thread only makes the
// texture.
#pragma once
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sprites.h"

namespace kf {

// One SDL texture, tied to the renderer that made it. When that renderer goes, the texture is no longer used (SDL
// freed it with the renderer), so a later renderer makes its own.
struct SdlTextureHolder final : Texture::Backend {
    SDL_Texture* texture = nullptr;   // null: loading failed (remembered so it is tried and logged once)
    int width = 0, height = 0;        // the image's own size, in which frames are given (the texture may be smaller)
    float scale = 1;                  // texture pixels per image pixel
    int checkedAt = -1;               // the renderer's viewport generation this scale was last checked against
    std::string error;                // why there is no texture
    std::shared_ptr<bool> rendererAlive;
    ~SdlTextureHolder() override;
};

// Decodes PNG (or any format SDL_image reads) bytes into straight RGBA pixels; nullptr and `error` on bad data.
[[nodiscard]] TexturePtr DecodeImage(std::span<const uint8_t> bytes, std::string name, std::string* error = nullptr);

// A sheet image as pixels, ready for SDL_CreateTextureFromSurface.
struct DecodedSheet {
    SDL_Surface* surface = nullptr;   // RGBA32, owned; null with `error` when the file could not be read
    int width = 0, height = 0;        // the file's size
    float scale = 1;                  // surface pixels per file pixel
    std::string error;
    DecodedSheet() = default;
    DecodedSheet(DecodedSheet&& o) noexcept;
    DecodedSheet& operator=(DecodedSheet&& o) noexcept;
    ~DecodedSheet();
};

// Reads an image file and, for a scale under 1, averages it down to round(size x scale) (each output pixel the
// mean of the file pixels it covers, weighted by alpha so clear pixels do not darken colours). Before that, each of
// `frames` has its edge pixels copied two pixels out into the clear padding around it (one where another frame is
// that close), so an output pixel on a frame's edge keeps the frame's colour and cover instead of mixing in the gap.
[[nodiscard]] DecodedSheet DecodeSheetFile(const std::string& file, float scale, const std::vector<SDL_Rect>& frames = {});

// Sheet images decoded ahead on a few worker threads, one request per file at a time. The renderer asks for a
// file's pixels with Take: a finished decode is handed over, one a worker is on is waited for, and one not yet
// started (or never asked for) is decoded on the calling thread, so a first draw never goes without its picture.
class SheetDecoder {
public:
    explicit SheetDecoder(int threads);
    ~SheetDecoder();   // drops what has not started and joins the workers
    SheetDecoder(const SheetDecoder&) = delete;
    SheetDecoder& operator=(const SheetDecoder&) = delete;

    // Queues a decode of `file` at `scale`, unless one for that file is queued, running or finished.
    void Request(const std::string& file, float scale, std::vector<SDL_Rect> frames);
    // `wasReady` (if given) says whether a worker had finished it.
    [[nodiscard]] DecodedSheet Take(const std::string& file, float scale, const std::vector<SDL_Rect>& frames, bool* wasReady = nullptr);
    // Finished decodes, oldest first, at most `max` of them.
    [[nodiscard]] std::vector<std::pair<std::string, DecodedSheet>> TakeFinished(size_t max);
    // Decodes asked for and not yet taken (queued, running or finished).
    [[nodiscard]] size_t Outstanding() const;
    [[nodiscard]] int Threads() const { return static_cast<int>(workers_.size()); }

private:
    enum class State { Queued, Running, Done };
    struct Job {
        State state = State::Queued;
        float scale = 1;
        std::vector<SDL_Rect> frames;
        DecodedSheet result;
    };
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::map<std::string, Job> jobs_;
    std::deque<std::string> queue_;      // files in the order asked
    std::deque<std::string> finished_;   // files in the order finished
    bool stopping_ = false;
    // SDL keeps one shared description per pixel format, made on first use; the formats decoded PNGs come in are made
    // here, before the workers start, so no worker reads one another worker is still filling in.
    std::vector<SDL_PixelFormat*> formats_;
    std::vector<std::thread> workers_;
};

}  // namespace kf
