// Texture holders, image decoding through SDL_image, and the sheet decoder's workers and downscaling.
#include "platform/sdl/SdlTexture.h"

#include <SDL_image.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Area-averages an RGBA32 surface down to w x h.
SDL_Surface* Shrink(SDL_Surface* src, int w, int h) {
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!dst) return nullptr;
    const std::vector<Cover> xs = Covers(src->w, w);
    const std::vector<Span> ys = Spans(src->h, h);
    const size_t rowFloats = static_cast<size_t>(w) * 4;
    std::vector<float> row(rowFloats), acc0(rowFloats, 0.f), acc1(rowFloats, 0.f);
    const float area = static_cast<float>((static_cast<double>(src->w) / w) * (static_cast<double>(src->h) / h));
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v + 0.5f, 0.f, 255.f)); };
    auto emit = [&](int y, const std::vector<float>& acc) {
        auto* out = static_cast<Uint8*>(dst->pixels) + static_cast<size_t>(y) * static_cast<size_t>(dst->pitch);
        for (int x = 0; x < w; ++x) {
            const float* a = &acc[static_cast<size_t>(x) * 4];
            Uint8* p = out + static_cast<size_t>(x) * 4;
            const float alpha = a[3];
            const float k = alpha > 0 ? 1.f / alpha : 0.f;
            p[0] = byte(a[0] * k);
            p[1] = byte(a[1] * k);
            p[2] = byte(a[2] * k);
            p[3] = byte(alpha * 255.f / area);
        }
    };
    SDL_LockSurface(src);
    int current = 0;
    for (int j = 0; j < src->h; ++j) {
        const Span& sy = ys[static_cast<size_t>(j)];
        while (sy.to > current) {
            emit(current++, acc0);
            acc0.swap(acc1);
            std::fill(acc1.begin(), acc1.end(), 0.f);
        }
        // The row, averaged across: colour weighted by alpha (alpha from 0 to 1), so clear pixels add nothing.
        const auto* in = static_cast<const Uint8*>(src->pixels) + static_cast<size_t>(j) * static_cast<size_t>(src->pitch);
        for (int x = 0; x < w; ++x) {
            const Cover& c = xs[static_cast<size_t>(x)];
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
            std::copy(sum, sum + 4, &row[static_cast<size_t>(x) * 4]);
        }
        for (size_t k = 0; k < rowFloats; ++k) acc0[k] += sy.first * row[k];
        if (sy.second > 0)
            for (size_t k = 0; k < rowFloats; ++k) acc1[k] += sy.second * row[k];
    }
    SDL_UnlockSurface(src);
    while (current < h) {
        emit(current++, acc0);
        acc0.swap(acc1);
        std::fill(acc1.begin(), acc1.end(), 0.f);
    }
    return dst;
}

// Copies each frame's edge outwards into the pixels no frame covers, ring by ring, every frame's first ring before
// any frame's second, so two frames two pixels apart each get one.
void ExtendEdges(SDL_Surface* s, const std::vector<SDL_Rect>& frames) {
    constexpr int kRings = 2;
    const int w = s->w, h = s->h;
    std::vector<Uint8> taken(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<SDL_Rect> rects;
    const SDL_Rect whole{0, 0, w, h};
    for (const SDL_Rect& f : frames) {
        SDL_Rect r;
        if (!SDL_IntersectRect(&f, &whole, &r)) continue;
        rects.push_back(r);
        for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(&taken[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(r.x)], r.w, Uint8{1});
    }
    SDL_LockSurface(s);
    auto* px = static_cast<Uint8*>(s->pixels);
    auto pixel = [&](int x, int y) { return px + static_cast<size_t>(y) * static_cast<size_t>(s->pitch) + static_cast<size_t>(x) * 4; };
    for (int d = 1; d <= kRings; ++d)
        for (const SDL_Rect& r : rects) {
            const int x0 = r.x - d, x1 = r.x + r.w - 1 + d, y0 = r.y - d, y1 = r.y + r.h - 1 + d;
            auto put = [&](int x, int y) {
                if (x < 0 || y < 0 || x >= w || y >= h) return;
                Uint8& t = taken[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
                if (t) return;
                t = 1;
                std::memcpy(pixel(x, y), pixel(std::clamp(x, r.x, r.x + r.w - 1), std::clamp(y, r.y, r.y + r.h - 1)), 4);
            };
            for (int x = x0; x <= x1; ++x) {
                put(x, y0);
                put(x, y1);
            }
            for (int y = y0 + 1; y < y1; ++y) {
                put(x0, y);
                put(x1, y);
            }
        }
    SDL_UnlockSurface(s);
}

}  // namespace

DecodedSheet DecodeSheetFile(const std::string& file, float scale, const std::vector<SDL_Rect>& frames) {
    DecodedSheet out;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        out.error = IMG_GetError();
        return out;
    }
    out.width = loaded->w;
    out.height = loaded->h;
    SDL_Surface* rgba = loaded->format->format == SDL_PIXELFORMAT_RGBA32 ? loaded : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba != loaded) SDL_FreeSurface(loaded);
    if (!rgba) {
        out.error = SDL_GetError();
        return out;
    }
    const int w = std::max(1, static_cast<int>(std::lround(rgba->w * static_cast<double>(scale))));
    const int h = std::max(1, static_cast<int>(std::lround(rgba->h * static_cast<double>(scale))));
    if (scale < 1 && w < rgba->w && h < rgba->h) {
        ExtendEdges(rgba, frames);
        SDL_Surface* small = Shrink(rgba, w, h);
        SDL_FreeSurface(rgba);   // the full-size pixels go as soon as the small ones exist
        if (!small) {
            out.error = SDL_GetError();
            return out;
        }
        rgba = small;
        out.scale = static_cast<float>(w) / static_cast<float>(out.width);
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
    }
}

}  // namespace kf
