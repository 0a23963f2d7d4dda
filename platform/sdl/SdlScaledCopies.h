// The software renderer's copies of sheet pictures pre-scaled to the size they are drawn at, and the drawing of them
// into the window surface by the renderer itself: an opaque one at full alpha as row copies, a see-through one row
// by row (its clear ends skipped, its longest opaque run copied, only the rest blended, as SDL's blitter rounds).
// The copies take at most a budget of a couple of screens' pixels (three on a 4K screen); a picture drawn at ever
// new sizes gets a few new copies a second at most.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

namespace kf {

class SdlScaledCopies {
public:
    explicit SdlScaledCopies(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlScaledCopies() { Drop(); }
    SdlScaledCopies(const SdlScaledCopies&) = delete;
    SdlScaledCopies& operator=(const SdlScaledCopies&) = delete;

    // One row of a see-through copy: pixels outside [begin, end) are clear; [solidBegin, solidEnd) is its longest
    // run of opaque pixels (empty when short), copied rather than blended.
    struct Span {
        Uint16 begin = 0, solidBegin = 0, solidEnd = 0, end = 0;
    };
    // A picture pre-scaled from a sheet's pixels, as SDL's own stretch would make it while drawing, with its tint
    // applied; the alpha it is drawn at is applied as it is drawn, so one copy serves a picture however it fades. A
    // streaming texture, whose pixels are copied (opaque at full alpha) or blended (see-through, row by row as its
    // spans say) into the window itself: faster than SDL's blitter, to the same result within a rounding.
    struct Copy {
        SDL_Texture* texture = nullptr;
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;   // the window's own for an opaque copy where it can be
        bool opaque = false;
        uint64_t lastUsed = 0;
        uint64_t madeAt = 0;   // the frame that made it
        uint64_t serial = 0;   // the order copies were made in
        size_t bytes = 0;
        std::vector<Span> rows;   // a see-through copy's, one a row
        int w = 0, h = 0;
    };

    // A new frame drawn into `viewport`: a new size drops every copy (each picture is drawn at a new size).
    void BeginFrame(const SDL_Rect& viewport);
    // Copies not drawn for a couple of seconds go.
    void EndFrame();
    void Drop();

    // The copy to draw for the part (u0, v0)-(u1, v1) of `sheet` drawn upright onto `dst` with `tint` (its alpha
    // ignored), made at the picture's second draw alike; nullptr when it is drawn as SDL stretches it.
    const Copy* For(SDL_Texture* sheet, float u0, float v0, float u1, float v1, const SDL_Rect& dst, SDL_Color tint);
    // Draws `copy` at `alpha` with its top left corners at `at`, clipped, into the window surface; false when the
    // surface is not one it can draw into (SDL then draws the copy's texture).
    bool DrawInto(const Copy& copy, Uint8 alpha, const SDL_Rect& clip, std::span<const SDL_Point> at);

    [[nodiscard]] size_t Count() const { return copies_.size(); }
    [[nodiscard]] size_t Bytes() const { return bytes_; }
    [[nodiscard]] size_t Budget() const;

    static std::vector<Span> RowSpans(const Uint32* argb, int w, int h);

private:
    // Sheet, source rectangle, drawn size and tint (as RGBA bytes, the alpha full).
    using Key = std::tuple<SDL_Texture*, int, int, int, int, int, int, Uint32>;
    // Sheet, source rectangle and tint without alpha: one picture however it is sized or faded.
    using Base = std::tuple<SDL_Texture*, int, int, int, int, Uint32>;
    struct NewCopies {
        uint64_t since = 0;   // the frame this second began
        int count = 0;        // copies made in it
    };
    Copy* Scaled(SDL_Texture* sheet, const SDL_Rect& src, int w, int h, SDL_Color tint);
    // Frees copies not drawn this frame, oldest first, until `bytes` more fit the budget; false when they cannot.
    bool MakeRoom(size_t bytes);

    SDL_Renderer* renderer_;
    SDL_Rect viewport_{0, 0, 0, 0};
    uint64_t frame_ = 0;
    std::map<Key, Copy> copies_;
    std::map<Base, NewCopies> newCopies_;
    std::map<Key, uint64_t> asked_;   // pictures drawn once without a copy, by the frame they were drawn in
    size_t bytes_ = 0;
    uint64_t made_ = 0;
};

}  // namespace kf
