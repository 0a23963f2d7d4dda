// Texture holders, image decoding through SDL_image, and the sheet decoder's workers and downscaling.
#include "platform/sdl/SdlTexture.h"

#include <SDL_image.h>
#include <png.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sdl/HeapTrim.h"

namespace kf {

SdlTextureHolder::~SdlTextureHolder() {
    if (texture && rendererAlive && *rendererAlive) SDL_DestroyTexture(texture);
}

TexturePtr DecodeImage(std::span<const uint8_t> bytes, std::string name, std::string* error) {
    auto fail = [&](const std::string& why) -> TexturePtr {
        if (error) *error = why;
        return nullptr;
    };
    if (bytes.empty()) return fail("no image data");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return fail(SDL_GetError());
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return fail(std::string("not a readable image: ") + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return fail(SDL_GetError());
    auto t = std::make_shared<Texture>();
    t->width = rgba->w;
    t->height = rgba->h;
    t->name = std::move(name);
    t->rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(t->rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return t;
}

DecodedSheet::DecodedSheet(DecodedSheet&& o) noexcept
    : surface(o.surface), width(o.width), height(o.height), scale(o.scale), error(std::move(o.error)) {
    o.surface = nullptr;
}

DecodedSheet& DecodedSheet::operator=(DecodedSheet&& o) noexcept {
    if (this != &o) {
        if (surface) SDL_FreeSurface(surface);
        surface = o.surface;
        o.surface = nullptr;
        width = o.width;
        height = o.height;
        scale = o.scale;
        error = std::move(o.error);
    }
    return *this;
}

DecodedSheet::~DecodedSheet() {
    if (surface) SDL_FreeSurface(surface);
}

namespace {

// How one source pixel along an axis splits between the (at most two) output pixels it overlaps.
struct Span {
    int to = 0;
    float first = 1, second = 0;   // weights for `to` and `to + 1`
};

std::vector<Span> Spans(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(from));
    const double k = static_cast<double>(from) / to;   // source pixels per output pixel, at least 1
    for (int j = 0; j < from; ++j) {
        Span& s = spans[static_cast<size_t>(j)];
        s.to = std::min(to - 1, static_cast<int>(j / k));
        const double edge = (s.to + 1) * k;   // where output pixel `to` ends, in source pixels
        if (s.to + 1 < to && edge < j + 1) {
            s.first = static_cast<float>(edge - j);
            s.second = static_cast<float>(j + 1 - edge);
        }
    }
    return spans;
}

// The source pixels one output pixel covers along an axis: [first, last], the two ends in part.
struct Cover {
    int first = 0, last = 0;
    float firstWeight = 1, lastWeight = 1;
};

std::vector<Cover> Covers(int from, int to) {
    std::vector<Cover> covers(static_cast<size_t>(to));
    const double k = static_cast<double>(from) / to;
    for (int x = 0; x < to; ++x) {
        const double a = x * k, b = std::min<double>(from, (x + 1) * k);
        Cover& c = covers[static_cast<size_t>(x)];
        c.first = std::min(from - 1, static_cast<int>(a));
        c.last = std::clamp(static_cast<int>(std::ceil(b)) - 1, c.first, from - 1);
        c.firstWeight = static_cast<float>(std::min<double>(c.first + 1, b) - a);
        c.lastWeight = c.last > c.first ? static_cast<float>(b - c.last) : 0.f;
    }
    return covers;
}

// Averages RGBA32 rows, fed top to bottom, down into `dst` (w x h).
class RowShrinker {
public:
    RowShrinker(int srcW, int srcH, SDL_Surface* dst)
        : dst_(dst), w_(dst->w), h_(dst->h), xs_(Covers(srcW, dst->w)), ys_(Spans(srcH, dst->h)),
          row_(static_cast<size_t>(dst->w) * 4), acc0_(row_.size(), 0.f), acc1_(row_.size(), 0.f),
          area_(static_cast<float>((static_cast<double>(srcW) / dst->w) * (static_cast<double>(srcH) / dst->h))) {}

    void Feed(const Uint8* in) {
        const Span& sy = ys_[static_cast<size_t>(next_++)];
        while (sy.to > current_) Emit();
        // The row, averaged across: colour weighted by alpha (alpha from 0 to 1), so clear pixels add nothing.
#if defined(__SSE2__)
        // The same sums four channels at a time, each product and sum as the loop below makes it, so the result is
        // the same to the bit.
        const __m128i zero = _mm_setzero_si128();
        const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0)), one = _mm_set1_ps(1.f), by255 = _mm_set1_ps(1.f / 255.f);
        for (int x = 0; x < w_; ++x) {
            const Cover& c = xs_[static_cast<size_t>(x)];
            __m128 sum = _mm_setzero_ps();
            auto add = [&](int i, float weight) {
                Uint32 bytes;
                std::memcpy(&bytes, in + static_cast<size_t>(i) * 4, 4);
                const __m128 p = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero));
                const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(weight), _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3))), by255);
                // Colour times a; the alpha lane adds a itself.
                sum = _mm_add_ps(sum, _mm_mul_ps(a, _mm_or_ps(_mm_andnot_ps(alphaLane, p), _mm_and_ps(alphaLane, one))));
            };
            add(c.first, c.firstWeight);
            for (int i = c.first + 1; i < c.last; ++i) add(i, 1.f);
            if (c.last > c.first) add(c.last, c.lastWeight);
            _mm_storeu_ps(&row_[static_cast<size_t>(x) * 4], sum);
        }
#else
        for (int x = 0; x < w_; ++x) {
            const Cover& c = xs_[static_cast<size_t>(x)];
            float sum[4] = {0, 0, 0, 0};
            auto add = [&](int i, float weight) {
                const Uint8* p = in + static_cast<size_t>(i) * 4;
                const float a = weight * p[3] * (1.f / 255.f);
                sum[0] += a * p[0];
                sum[1] += a * p[1];
                sum[2] += a * p[2];
                sum[3] += a;
            };
            add(c.first, c.firstWeight);
            for (int i = c.first + 1; i < c.last; ++i) add(i, 1.f);
            if (c.last > c.first) add(c.last, c.lastWeight);
            std::copy(sum, sum + 4, &row_[static_cast<size_t>(x) * 4]);
        }
#endif
        for (size_t k = 0; k < row_.size(); ++k) acc0_[k] += sy.first * row_[k];
        if (sy.second > 0)
            for (size_t k = 0; k < row_.size(); ++k) acc1_[k] += sy.second * row_[k];
    }
    void Finish() {
        while (current_ < h_) Emit();
    }

private:
    void Emit() {
        auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v + 0.5f, 0.f, 255.f)); };
        auto* out = static_cast<Uint8*>(dst_->pixels) + static_cast<size_t>(current_) * static_cast<size_t>(dst_->pitch);
        for (int x = 0; x < w_; ++x) {
            const float* a = &acc0_[static_cast<size_t>(x) * 4];
            Uint8* p = out + static_cast<size_t>(x) * 4;
            const float alpha = a[3];
            const float k = alpha > 0 ? 1.f / alpha : 0.f;
            p[0] = byte(a[0] * k);
            p[1] = byte(a[1] * k);
            p[2] = byte(a[2] * k);
            p[3] = byte(alpha * 255.f / area_);
        }
        ++current_;
        acc0_.swap(acc1_);
        std::fill(acc1_.begin(), acc1_.end(), 0.f);
    }

    SDL_Surface* dst_;
    int w_, h_;
    std::vector<Cover> xs_;
    std::vector<Span> ys_;
    std::vector<float> row_, acc0_, acc1_;
    float area_;
    int next_ = 0, current_ = 0;
};

// Copies each frame's edge outwards into the pixels no frame covers, ring by ring, every frame's first ring before
// any frame's second, so two frames two pixels apart each get one. Works a row at a time: row y needs the file's
// rows y - 2 to y + 2.
class EdgeExtender {
public:
    static constexpr int kRings = 2;
    EdgeExtender(int w, int h, const std::vector<SDL_Rect>& frames) : w_(w), taken_(static_cast<size_t>(w)) {
        const SDL_Rect whole{0, 0, w, h};
        for (const SDL_Rect& f : frames) {
            SDL_Rect r;
            if (SDL_IntersectRect(&f, &whole, &r)) rects_.push_back(r);
        }
    }
    // Row y as drawn into `out`; `fileRow(yy)` is the file's row yy.
    template <class FileRow>
    void Row(int y, FileRow fileRow, Uint8* out) {
        std::memcpy(out, fileRow(y), static_cast<size_t>(w_) * 4);
        std::fill(taken_.begin(), taken_.end(), Uint8{0});
        bool near = false;
        for (const SDL_Rect& r : rects_) {
            if (y >= r.y && y < r.y + r.h) std::fill_n(&taken_[static_cast<size_t>(r.x)], r.w, Uint8{1});
            near = near || (y >= r.y - kRings && y < r.y + r.h + kRings);
        }
        if (!near) return;
        for (int d = 1; d <= kRings; ++d)
            for (const SDL_Rect& r : rects_) {
                const int x0 = r.x - d, x1 = r.x + r.w - 1 + d, y0 = r.y - d, y1 = r.y + r.h - 1 + d;
                if (y < y0 || y > y1) continue;
                const Uint8* from = fileRow(std::clamp(y, r.y, r.y + r.h - 1));
                auto put = [&](int x) {
                    if (x < 0 || x >= w_ || taken_[static_cast<size_t>(x)]) return;
                    taken_[static_cast<size_t>(x)] = 1;
                    std::memcpy(out + static_cast<size_t>(x) * 4, from + static_cast<size_t>(std::clamp(x, r.x, r.x + r.w - 1)) * 4, 4);
                };
                if (y == y0 || y == y1) {
                    for (int x = x0; x <= x1; ++x) put(x);
                } else {
                    put(x0);
                    put(x1);
                }
            }
    }

private:
    int w_;
    std::vector<Uint8> taken_;
    std::vector<SDL_Rect> rects_;
};

// Rows of a file, extended and averaged down as they come; keeps the last five file rows.
class SheetRows {
public:
    SheetRows(int w, int h, const std::vector<SDL_Rect>& frames, SDL_Surface* dst)
        : w_(w), h_(h), extender_(w, h, frames), shrinker_(w, h, dst), ring_(static_cast<size_t>(w) * 4 * kRing),
          out_(static_cast<size_t>(w) * 4) {}
    Uint8* Slot(int y) { return &ring_[static_cast<size_t>(y % kRing) * static_cast<size_t>(w_) * 4]; }
    // The file's row y is in Slot(y).
    void Got(int y) {
        if (y >= EdgeExtender::kRings) Make(y - EdgeExtender::kRings);
        if (y == h_ - 1)
            for (int r = std::max(0, h_ - EdgeExtender::kRings); r < h_; ++r) Make(r);
    }
    void Finish() { shrinker_.Finish(); }

private:
    static constexpr int kRing = 2 * EdgeExtender::kRings + 1;
    void Make(int y) {
        extender_.Row(y, [this](int yy) { return static_cast<const Uint8*>(Slot(yy)); }, out_.data());
        shrinker_.Feed(out_.data());
    }
    int w_, h_;
    EdgeExtender extender_;
    RowShrinker shrinker_;
    std::vector<Uint8> ring_, out_;
};

struct PngFailure {
    jmp_buf jump;
    char message[256] = "";
};

void PngError(png_structp png, png_const_charp message) {
    auto* f = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(f->message, sizeof f->message, "%s", message ? message : "");
    std::longjmp(f->jump, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Reads a non-interlaced PNG row by row into `sink` (made by `begin` once the size is known), so the full-size image
// is never held. False with `error` when the file is not such a PNG (`tryOther`: let SDL_image read it instead).
template <class Begin>
bool StreamPng(const std::string& file, Begin begin, std::string& error, bool& tryOther) {
    tryOther = true;
    FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp) return false;
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, fp) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(fp);
        return false;
    }
    PngFailure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(fp);
        return false;
    }
    SheetRows* volatile rows = nullptr;
    if (setjmp(failure.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        delete rows;
        tryOther = false;
        error = std::string("broken PNG: ") + failure.message;
        return false;
    }
    png_init_io(png, fp);
    png_set_sig_bytes(png, 8);
#if defined(PNG_IGNORE_ADLER32)
    // Each chunk's CRC already tells damaged data; the stream's own checksum would cost a twentieth of the read.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info)), h = static_cast<int>(png_get_image_height(png, info));
    const int type = png_get_color_type(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    rows = begin(w, h);
    if (rows) {
        for (int y = 0; y < h; ++y) {
            png_read_row(png, rows->Slot(y), nullptr);
            rows->Got(y);
        }
        rows->Finish();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    delete rows;
    tryOther = false;
    if (!rows) error = SDL_GetError();
    return rows != nullptr;
}

}  // namespace

DecodedSheet DecodeSheetFile(const std::string& file, float scale, const std::vector<SDL_Rect>& frames) {
    DecodedSheet out;
    auto sizes = [&](int w, int h) {
        out.width = w;
        out.height = h;
        return std::pair{std::max(1, static_cast<int>(std::lround(w * static_cast<double>(scale)))),
                         std::max(1, static_cast<int>(std::lround(h * static_cast<double>(scale))))};
    };
    auto shrinks = [&](std::pair<int, int> to) { return scale < 1 && to.first < out.width && to.second < out.height; };
    if (scale < 1) {
        // A PNG to be made smaller is read a row at a time: the full-size pixels are never all in memory.
        bool tryOther = true;
        const bool read = StreamPng(file, [&](int w, int h) -> SheetRows* {
            const auto to = sizes(w, h);
            if (!shrinks(to)) return nullptr;
            out.surface = SDL_CreateRGBSurfaceWithFormat(0, to.first, to.second, 32, SDL_PIXELFORMAT_RGBA32);
            if (!out.surface) return nullptr;
            out.scale = static_cast<float>(to.first) / static_cast<float>(w);
            return new SheetRows(w, h, frames, out.surface);
        }, out.error, tryOther);
        if (read) return out;
        if (out.surface) {
            SDL_FreeSurface(out.surface);
            out.surface = nullptr;
        }
        out.scale = 1;
        if (!tryOther && !out.error.empty()) return out;
        out.error.clear();
    }
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        out.error = IMG_GetError();
        return out;
    }
    SDL_Surface* rgba = loaded->format->format == SDL_PIXELFORMAT_RGBA32 ? loaded : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba != loaded) SDL_FreeSurface(loaded);
    if (!rgba) {
        out.error = SDL_GetError();
        return out;
    }
    const auto to = sizes(rgba->w, rgba->h);
    if (shrinks(to)) {
        SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, to.first, to.second, 32, SDL_PIXELFORMAT_RGBA32);
        if (small) {
            EdgeExtender extender(rgba->w, rgba->h, frames);
            RowShrinker shrinker(rgba->w, rgba->h, small);
            std::vector<Uint8> row(static_cast<size_t>(rgba->w) * 4);
            auto fileRow = [rgba](int y) {
                return static_cast<const Uint8*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
            };
            for (int y = 0; y < rgba->h; ++y) {
                extender.Row(y, fileRow, row.data());
                shrinker.Feed(row.data());
            }
            shrinker.Finish();
        }
        SDL_FreeSurface(rgba);   // the full-size pixels go as soon as the small ones exist
        if (!small) {
            out.error = SDL_GetError();
            return out;
        }
        rgba = small;
        out.scale = static_cast<float>(to.first) / static_cast<float>(out.width);
    }
    out.surface = rgba;
    return out;
}

SheetDecoder::SheetDecoder(int threads) {
    // SDL_image starts its PNG reader on first use; doing that here keeps the workers from racing to it.
    IMG_Init(IMG_INIT_PNG);
#if defined(__GLIBC__)
    // Full-size images are large and short-lived. glibc raises its mmap threshold each time a mapped block is freed,
    // so after the first few the later ones come from the heap and stay resident once freed (about 30 MB at start);
    // a fixed threshold keeps every large block mapped and gives it back when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    for (Uint32 f : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24,
                     SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB888})
        if (SDL_PixelFormat* format = SDL_AllocFormat(f)) formats_.push_back(format);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

SheetDecoder::~SheetDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    for (SDL_PixelFormat* format : formats_) SDL_FreeFormat(format);
}

void SheetDecoder::Request(const std::string& file, float scale, std::vector<SDL_Rect> frames) {
    {
        std::lock_guard lock(mutex_);
        if (jobs_.count(file)) return;
        jobs_[file].scale = scale;
        jobs_[file].frames = std::move(frames);
        queue_.push_back(file);
    }
    wake_.notify_one();
}

DecodedSheet SheetDecoder::Take(const std::string& file, float scale, const std::vector<SDL_Rect>& frames, bool* wasReady) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(file);
    if (wasReady) *wasReady = it != jobs_.end() && it->second.state == State::Done;
    if (it != jobs_.end() && it->second.state == State::Running) {
        done_.wait(lock, [&] { return jobs_.at(file).state == State::Done; });
        it = jobs_.find(file);
    }
    if (it == jobs_.end() || it->second.state == State::Queued) {
        // Not started: quicker here than behind the queue (the worker skips it once it is gone).
        if (it != jobs_.end()) jobs_.erase(it);
        lock.unlock();
        return DecodeSheetFile(file, scale, frames);
    }
    DecodedSheet result = std::move(it->second.result);
    jobs_.erase(it);
    finished_.erase(std::remove(finished_.begin(), finished_.end(), file), finished_.end());
    return result;
}

std::vector<std::pair<std::string, DecodedSheet>> SheetDecoder::TakeFinished(size_t max) {
    std::vector<std::pair<std::string, DecodedSheet>> out;
    std::lock_guard lock(mutex_);
    while (!finished_.empty() && out.size() < max) {
        std::string file = std::move(finished_.front());
        finished_.pop_front();
        auto it = jobs_.find(file);
        if (it == jobs_.end() || it->second.state != State::Done) continue;
        out.emplace_back(std::move(file), std::move(it->second.result));
        jobs_.erase(it);
    }
    return out;
}

size_t SheetDecoder::Outstanding() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void SheetDecoder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const std::string file = std::move(queue_.front());
        queue_.pop_front();
        auto it = jobs_.find(file);
        if (it == jobs_.end() || it->second.state != State::Queued) continue;
        it->second.state = State::Running;
        const float scale = it->second.scale;
        const std::vector<SDL_Rect> frames = std::move(it->second.frames);
        lock.unlock();
        DecodedSheet result = DecodeSheetFile(file, scale, frames);
        lock.lock();
        Job& job = jobs_[file];
        job.result = std::move(result);
        job.state = State::Done;
        finished_.push_back(file);
        done_.notify_all();
        if (queue_.empty()) TrimFreedHeaps(lock);   // the last decode of a batch
    }
}

}  // namespace kf
