// Transfers handed to the page by id; the page's answer fills the transfer and marks it done.
#include "platform/web/WebHttp.h"

#include <emscripten/emscripten.h>

#include "platform/web/WebGlue.h"

namespace kf {

namespace {
// The page's callback carries only an id, so Done finds the client through this pointer. The last
// one constructed wins, and a destructor clears it only if it still points to itself.
WebHttp* g_client = nullptr;   // the page reports to the one client of the run
}

WebHttp::WebHttp() { g_client = this; }

WebHttp::~WebHttp() {
    // Whoever still holds a transfer would wait forever unless done is set here. It is stored last
    // with release order, so a reader that loads it with acquire also sees the result and error.
    for (auto& [id, t] : running_) {
        kfweb_fetch_abort(id);
        t->result = HttpResult::NetworkError;
        t->error = "the HTTP client closed";
        t->done.store(true, std::memory_order_release);
    }
    if (g_client == this) g_client = nullptr;
}

void WebHttp::Begin(std::shared_ptr<HttpTransfer> t) {
    const int id = next_++;
    // The transfer is registered before the fetch starts, so an answer finds its id however early
    // it comes.
    running_[id] = t;
    // The timeout goes out in milliseconds: 2.5 seconds becomes 2500. The byte limit travels as a
    // double, exact for whole numbers up to 2^53.
    kfweb_fetch(id, t->url.c_str(), t->kind == HttpKind::Texture ? 1 : 0, static_cast<double>(t->options.maxBytes),
                t->options.timeoutSeconds * 1000.0, t->options.maxImageSide);
}

void WebHttp::Abandon(const std::shared_ptr<HttpTransfer>& t) {
    // The map is keyed by id, so the transfer is looked for by pointer. Erasing invalidates the
    // iterator, hence the return straight after; a transfer no longer listed is left as it is.
    for (auto it = running_.begin(); it != running_.end(); ++it)
        if (it->second == t) {
            kfweb_fetch_abort(it->first);
            t->result = HttpResult::NetworkError;
            t->error = "abandoned";
            t->done.store(true, std::memory_order_release);
            running_.erase(it);
            return;
        }
}

void WebHttp::Done(int id, int result, int status, const uint8_t* data, int len, int width, int height, const char* error) {
    if (!g_client) return;
    auto it = g_client->running_.find(id);
    // Ids count up and are not handed out again, so a late answer to an abandoned transfer finds
    // nothing and is dropped.
    if (it == g_client->running_.end()) return;
    std::shared_ptr<HttpTransfer> t = std::move(it->second);
    g_client->running_.erase(it);
    t->status = status;
    t->bytes = static_cast<size_t>(std::max(0, len));
    t->error = error ? error : "";
    switch (result) {
        case 1: t->result = HttpResult::Success; break;
        case 3: t->result = HttpResult::HttpError; break;
        case 4: t->result = HttpResult::DataError; break;
        default: t->result = HttpResult::NetworkError; break;
    }
    if (t->result == HttpResult::Success) {
        if (t->kind == HttpKind::Text) {
            t->text.assign(reinterpret_cast<const char*>(data), t->bytes);
        } else {
            auto tex = std::make_shared<Texture>();
            tex->name = t->url;
            tex->width = width;
            tex->height = height;
            // Four bytes per pixel: a 64x32 picture copies 8192 bytes.
            tex->rgba.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            t->texture = std::move(tex);
        }
    }
    t->done.store(true, std::memory_order_release);
}

}  // namespace kf

// C linkage keeps the name unmangled for the page's script, and the keepalive mark stops the
// linker from dropping a function that no C++ code calls.
extern "C" EMSCRIPTEN_KEEPALIVE void kfweb_fetch_done(int id, int result, int status, const uint8_t* data, int len, int width,
                                                      int height, const char* error) {
    kf::WebHttp::Done(id, result, status, data, len, width, height, error);
}
