// Fetching a URL as text or as a texture over HTTPS. A request is polled once a frame from the main thread and never
// blocks it; the transfer and the image decoding run on the client's own thread.
//
//   HttpRequest logo = Engine::Current().Http().GetTexture(url, options);
//   co_await Until([&] { return logo.isDone(); });
//   if (logo.result() == HttpResult::Success) raw->texture = logo.texture();
//
// Releasing a request (destroying it, or Release()) abandons a transfer that has not ended, so a routine stopped
// mid-download leaves nothing running behind it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sprites.h"

namespace kf {

enum class HttpKind : uint8_t { Text, Texture };

enum class HttpResult : uint8_t {
    InProgress,
    Success,
    NetworkError,   // no answer: refused, unreachable, TLS not trusted, timed out, redirected off https, body over limit
    HttpError,      // the server answered with an error status (or anything but 2xx)
    DataError,      // the answer came, but the body is not an image the game can show
    Abandoned,      // released before it ended (only in the fetch journal)
};
[[nodiscard]] const char* HttpResultName(HttpResult r);

struct HttpOptions {
    size_t maxBytes = 1u << 20;       // a longer body ends the transfer as a network error
    double timeoutSeconds = 10;       // the whole request, redirects included
    int maxImageSide = 2048;          // textures: a wider or taller image is a data error
    std::string extraCaFile;          // a PEM file trusted besides the system's store (a test server's CA)
};

class HttpClient;

// What the client and a request share. Written by the client's thread until `done`; read by the main thread after.
struct HttpTransfer {
    std::string url;
    HttpKind kind = HttpKind::Text;
    HttpOptions options;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    HttpResult result = HttpResult::InProgress;
    long status = 0;
    size_t bytes = 0;
    std::string text;
    TexturePtr texture;
    std::string error;
    // Main thread only.
    HttpClient* client = nullptr;   // null once the client is gone
    double startTime = 0;
    uint64_t startFrame = 0;
    double seenDoneTime = -1;
};

// A request as the game holds it: move-only, main thread only.
class HttpRequest {
public:
    HttpRequest() = default;
    explicit HttpRequest(std::shared_ptr<HttpTransfer> t) : t_(std::move(t)) {}
    HttpRequest(HttpRequest&& o) noexcept = default;
    HttpRequest& operator=(HttpRequest&& o) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest() { Release(); }

    // The transfer has ended, one way or the other. An empty (released) request counts as done.
    [[nodiscard]] bool isDone() const;
    // InProgress until done.
    [[nodiscard]] HttpResult result() const;
    [[nodiscard]] bool isNetworkError() const { return result() == HttpResult::NetworkError; }
    [[nodiscard]] bool isHttpError() const { return result() == HttpResult::HttpError; }
    // The body of a text fetch, once done with success; empty otherwise.
    [[nodiscard]] const std::string& text() const;
    // The decoded image of a texture fetch, once done with success; null otherwise.
    [[nodiscard]] TexturePtr texture() const;
    // Why it failed, for the log.
    [[nodiscard]] const std::string& error() const;
    [[nodiscard]] bool Valid() const { return static_cast<bool>(t_); }
    // Ends the game's hold on the request: an unfinished transfer is abandoned, and the fetch goes into the journal.
    void Release();

private:
    std::shared_ptr<HttpTransfer> t_;
};

// One released request, as the automation log and tests see it.
struct FetchEvent {
    double time = 0;        // clock time of the frame it was asked for
    uint64_t frame = 0;
    double endTime = 0;     // clock time of the frame the game saw it end (or released it unfinished)
    std::string url;
    HttpKind kind = HttpKind::Text;
    HttpResult result = HttpResult::InProgress;
    long status = 0;
    size_t bytes = 0;
    std::string error;
};

class HttpClient {
public:
    HttpClient() = default;
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    [[nodiscard]] HttpRequest GetText(std::string url, const HttpOptions& options = {});
    [[nodiscard]] HttpRequest GetTexture(std::string url, const HttpOptions& options = {});

    // Every released request, in release order.
    [[nodiscard]] const std::vector<FetchEvent>& Fetches() const { return fetches_; }
    // Those since the last call (the automation script's `log`).
    std::vector<FetchEvent> TakeNew();
    // Requests handed out and not released yet.
    [[nodiscard]] size_t LiveRequests() const { return live_.size(); }

protected:
    // Starts the transfer on the client's thread. Called with a transfer whose address is https.
    virtual void Begin(std::shared_ptr<HttpTransfer> transfer) = 0;
    // The request was released unfinished: stop the transfer soon. Must not block.
    virtual void Abandon(const std::shared_ptr<HttpTransfer>& transfer) = 0;

private:
    friend class HttpRequest;
    HttpRequest Get(std::string url, HttpKind kind, const HttpOptions& options);
    void Released(HttpTransfer& t);
    std::vector<std::shared_ptr<HttpTransfer>> live_;
    std::vector<FetchEvent> fetches_;
    size_t taken_ = 0;
};

}  // namespace kf
