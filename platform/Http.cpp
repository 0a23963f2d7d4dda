// The main-thread side of HTTP requests: handles, release, the fetch journal and the one log line per failed fetch.
#include "platform/Http.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Time.h"

namespace kf {

const char* HttpResultName(HttpResult r) {
    switch (r) {
        case HttpResult::InProgress: return "in-progress";
        case HttpResult::Success: return "ok";
        case HttpResult::NetworkError: return "network-error";
        case HttpResult::HttpError: return "http-error";
        case HttpResult::DataError: return "bad-data";
        case HttpResult::Abandoned: return "abandoned";
    }
    // Only a value outside the enumerators gets here, since each of them returns above.
    return "";
}

// Releasing first puts the request held so far into the journal and out of the client's live list.
// Without the self check, moving a request onto itself would release it.
HttpRequest& HttpRequest::operator=(HttpRequest&& o) noexcept {
    if (this != &o) {
        Release();
        t_ = std::move(o.t_);
    }
    return *this;
}

bool HttpRequest::isDone() const {
    if (!t_) return true;
    // The acquire pairs with the release store of `done`, so once it reads true the result fields
    // written before it are visible here.
    if (!t_->done.load(std::memory_order_acquire)) return false;
    // Stamped by the first poll that sees the end, and Released journals it as the end time: seen
    // done at 4.5 and released at 9, the fetch ends at 4.5. The other getters don't stamp, so
    // without an isDone poll the release time is used.
    if (t_->seenDoneTime < 0) t_->seenDoneTime = Time::time();
    return true;
}

HttpResult HttpRequest::result() const {
    if (!t_) return HttpResult::Abandoned;
    return t_->done.load(std::memory_order_acquire) ? t_->result : HttpResult::InProgress;
}


// The reference points into the transfer, so copy the text before releasing or reassigning the
// request. A null `t_` is never read, as result() then gives Abandoned.
const std::string& HttpRequest::text() const {
    static const std::string empty;
    return result() == HttpResult::Success ? t_->text : empty;
}

TexturePtr HttpRequest::texture() const { return result() == HttpResult::Success ? t_->texture : nullptr; }

const std::string& HttpRequest::error() const {
    static const std::string empty;
    return t_ && t_->done.load(std::memory_order_acquire) ? t_->error : empty;
}

void HttpRequest::Release() {
    if (!t_) return;
    // This local reference keeps the transfer alive while Released erases the client's own.
    std::shared_ptr<HttpTransfer> t = std::move(t_);
    t_.reset();
    HttpClient* client = t->client;
    if (!client) return;   // the client went first and ended the transfer itself
    if (!t->done.load(std::memory_order_acquire)) {
        // Set before Released runs, which reads it: a transfer that finishes in between is still
        // journalled as abandoned.
        t->abandoned.store(true, std::memory_order_release);
        client->Abandon(t);
    }
    client->Released(*t);
}

HttpClient::~HttpClient() {
    // Requests still held by the game outlive the client harmlessly: they read as done and release to nobody.
    for (auto& t : live_) t->client = nullptr;
}

HttpRequest HttpClient::GetText(std::string url, const HttpOptions& options) { return Get(std::move(url), HttpKind::Text, options); }

HttpRequest HttpClient::GetTexture(std::string url, const HttpOptions& options) {
    return Get(std::move(url), HttpKind::Texture, options);
}

HttpRequest HttpClient::Get(std::string url, HttpKind kind, const HttpOptions& options) {
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->kind = kind;
    t->options = options;
    t->client = this;
    t->startTime = Time::time();
    t->startFrame = Time::frameCount();
    // Listed before the address check, so a refused request is counted and journalled like the
    // others.
    live_.push_back(t);
    if (!t->url.starts_with("https://")) {
        t->result = HttpResult::NetworkError;
        t->error = "only https addresses are fetched";
        // Stored last, after the result and error it publishes. Begin is not called, and the
        // caller finds the request done at its first poll.
        t->done.store(true, std::memory_order_release);
    } else {
        Begin(t);
    }
    return HttpRequest(std::move(t));
}

void HttpClient::Released(HttpTransfer& t) {
    const bool finished = t.done.load(std::memory_order_acquire) && !t.abandoned.load(std::memory_order_acquire);
    FetchEvent e;
    e.time = t.startTime;
    e.frame = t.startFrame;
    e.endTime = finished && t.seenDoneTime >= 0 ? t.seenDoneTime : Time::time();
    e.url = t.url;
    e.kind = t.kind;
    e.result = finished ? t.result : HttpResult::Abandoned;
    if (finished) {
        e.status = t.status;
        e.bytes = t.bytes;
        e.error = t.error;
        if (t.result != HttpResult::Success) Log::Warn("fetch " + t.url + ": " + t.error);
    }
    fetches_.push_back(std::move(e));
    std::erase_if(live_, [&t](const auto& p) { return p.get() == &t; });
}

std::vector<FetchEvent> HttpClient::TakeNew() {
    // `taken_` counts the entries already handed out: with 5 in the journal and 3 taken, this
    // copies the last 2. The journal itself keeps them all.
    std::vector<FetchEvent> out(fetches_.begin() + static_cast<std::ptrdiff_t>(taken_), fetches_.end());
    taken_ = fetches_.size();
    return out;
}

}  // namespace kf
