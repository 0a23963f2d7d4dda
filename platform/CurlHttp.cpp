// libcurl's multi interface on one thread: requests arrive through a locked queue, an abandoned one is noticed at the
// next wake-up (or by its own progress callback) and removed, and each result is published with a release store of
// the transfer's `done` flag, which the main thread polls.
#include "platform/CurlHttp.h"

#include <curl/curl.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/PngImage.h"

namespace kf {

namespace {

// `ok` reports only whether the file opened. An existing but empty file gives ok = true and an
// empty string, so CaBundle tests for both.
std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Streams drop trailing zeros, so 10.0 reads "10" and 2.5 reads "2.5" in the timeout message,
// where std::to_string would give "10.000000".
std::string SecondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

}  // namespace

// Only `incoming` and `stop` cross threads under the mutex. `active`, `caBundles` and the easy
// handles belong to the thread in Run, so they need no lock. A transfer goes from Add through
// Start into `active`, and leaves through Finish or an abandon, each ending in Publish.
struct CurlHttp::Worker {
    // Held by unique_ptr so its address stays fixed: libcurl keeps raw pointers to it and to
    // `errbuf` for as long as the easy handle lives.
    struct Active {
        std::shared_ptr<HttpTransfer> t;
        CURL* easy = nullptr;
        std::string body;
        // Set by Write so that Finish can tell an oversized body from other write errors.
        bool overLimit = false;
        char errbuf[CURL_ERROR_SIZE] = {};
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<HttpTransfer>> incoming;   // guarded by mutex
    bool stop = false;                                      // guarded by mutex
    CURLM* multi = nullptr;
    std::thread thread;
    // The worker's own.
    std::map<CURL*, std::unique_ptr<Active>> active;
    std::map<std::string, std::string> caBundles;   // extra CA file -> the system's bundle followed by that file

    Worker() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Started last, because Run uses `multi` and every other member at once.
        thread = std::thread([this] { Run(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        // Cuts a poll in progress short. The join must come before the cleanup, since Run still
        // removes its handles from `multi` while closing.
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    void Add(std::shared_ptr<HttpTransfer> t) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(t));
        }
        curl_multi_wakeup(multi);
    }

    // The result fields must all be written before this call. Once `done` is set the polling
    // thread may read them, so the worker must not change the transfer afterwards.
    static void Publish(HttpTransfer& t, HttpResult result, std::string error) {
        t.result = result;
        t.error = std::move(error);
        t.done.store(true, std::memory_order_release);
    }

    // Returning anything but the chunk's size makes libcurl abort the transfer.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto& a = *static_cast<Active*>(user);
        const size_t n = size * count;
        if (a.t->abandoned.load(std::memory_order_acquire)) return 0;
        // With a limit of 1000 and 900 bytes held, a chunk of 100 is still taken but one of 200 is
        // refused whole, leaving the body at 900.
        if (a.body.size() + n > a.t->options.maxBytes) {
            a.overLimit = true;
            return 0;   // ends the transfer with a write error
        }
        a.body.append(data, n);
        return n;
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // Also called while nothing arrives, so a released request stops even on a silent connection.
        return static_cast<Active*>(user)->t->abandoned.load(std::memory_order_acquire) ? 1 : 0;
    }

    // The system's store plus the extra CA file, as one PEM bundle; empty with `why` when the file cannot be read.
    const std::string* CaBundle(CURL* easy, const std::string& extra, std::string& why) {
        // Each extra file is read once and kept while the worker lives. Failures are not stored,
        // so a later request tries the file again. Map nodes do not move, so returned pointers
        // stay valid as bundles are added.
        if (auto it = caBundles.find(extra); it != caBundles.end()) return &it->second;
        bool ok = false;
        std::string extraPem = ReadFile(extra, ok);
        if (!ok || extraPem.empty()) {
            why = "cannot read the CA file " + extra;
            return nullptr;
        }
        std::string bundle;
        char* systemFile = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile) {
            bool systemOk = false;
            bundle = ReadFile(systemFile, systemOk);
            // Keeps the last END line of the first file from running into the BEGIN line of the
            // next.
            if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
        }
        bundle += extraPem;
        return &caBundles.emplace(extra, std::move(bundle)).first->second;
    }

    void Start(std::shared_ptr<HttpTransfer> t) {
        // Abandoned while still queued: it is published without ever touching the network.
        if (t->abandoned.load(std::memory_order_acquire)) {
            Publish(*t, HttpResult::NetworkError, "abandoned");
            return;
        }
        auto a = std::make_unique<Active>();
        a->t = std::move(t);
        CURL* easy = curl_easy_init();
        if (!easy) {
            Publish(*a->t, HttpResult::NetworkError, "libcurl could not start a transfer");
            return;
        }
        a->easy = easy;
        const HttpOptions& o = a->t->options;
        curl_easy_setopt(easy, CURLOPT_URL, a->t->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Covers the whole transfer, redirects included; 2.5 s becomes 2500. libcurl takes 0 as no
        // limit.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::lround(o.timeoutSeconds * 1000.0)));
        // Refuses early when the server announces too large a size; Write catches bodies whose
        // length was not known beforehand.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
        // Keeps libcurl from using signals for timeouts, which do not mix with threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Keyfall");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errbuf);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
        // libcurl calls the progress function only when this is 0.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Worker::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, a.get());
        if (!o.extraCaFile.empty()) {
            std::string why;
            const std::string* bundle = CaBundle(easy, o.extraCaFile, why);
            if (!bundle) {
                curl_easy_cleanup(easy);
                Publish(*a->t, HttpResult::NetworkError, why);
                return;
            }
            // The blob replaces the default CA file rather than adding to it, which is why the
            // bundle also carries the system's certificates.
            curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            Publish(*a->t, HttpResult::NetworkError, "libcurl could not start a transfer");
            return;
        }
        active.emplace(easy, std::move(a));
    }

    void Finish(Active& a, CURLcode code) {
        HttpTransfer& t = *a.t;
        long status = 0;
        curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
        t.status = status;
        // Taken before the body is moved into `text` below.
        t.bytes = a.body.size();
        auto detail = [&] {
            std::string s = curl_easy_strerror(code);
            if (a.errbuf[0]) s += std::string(" (") + a.errbuf + ")";
            return s;
        };
        // The order of these tests matters. An abandoned or oversized transfer also ends with a
        // libcurl error code, so both are tested before the code is reported in general terms.
        if (t.abandoned.load(std::memory_order_acquire)) return Publish(t, HttpResult::NetworkError, "abandoned");
        if (a.overLimit || code == CURLE_FILESIZE_EXCEEDED)
            return Publish(t, HttpResult::NetworkError, "body longer than " + std::to_string(t.options.maxBytes) + " bytes");
        if (code == CURLE_OPERATION_TIMEDOUT)
            return Publish(t, HttpResult::NetworkError, "no complete answer within " + SecondsText(t.options.timeoutSeconds) + " s");
        if (code == CURLE_UNSUPPORTED_PROTOCOL)
            return Publish(t, HttpResult::NetworkError, "refused a redirect to an address that is not https: " + detail());
        if (code == CURLE_PEER_FAILED_VERIFICATION)
            return Publish(t, HttpResult::NetworkError, "the server's certificate is not trusted: " + detail());
        if (code != CURLE_OK) return Publish(t, HttpResult::NetworkError, detail());
        // Redirects have been followed by now, so this is the final answer's status: 204 passes,
        // 304 does not.
        if (status < 200 || status > 299) return Publish(t, HttpResult::HttpError, "HTTP status " + std::to_string(status));
        if (t.kind == HttpKind::Texture) {
            std::string why;
            const auto* bytes = reinterpret_cast<const uint8_t*>(a.body.data());
            // Decoding runs on this thread, so the other transfers make no progress until it
            // returns.
            t.texture = DecodePng(std::span<const uint8_t>(bytes, a.body.size()), t.url, t.options.maxImageSide, &why);
            if (!t.texture) return Publish(t, HttpResult::DataError, why);
        } else {
            t.text = std::move(a.body);
        }
        Publish(t, HttpResult::Success, "");
    }

    // The handle must leave `multi` before it is cleaned up, and `active` is erased last because
    // the handle still points into it.
    void Remove(std::map<CURL*, std::unique_ptr<Active>>::iterator it) {
        curl_multi_remove_handle(multi, it->first);
        curl_easy_cleanup(it->first);
        active.erase(it);
    }

    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<HttpTransfer>> fresh;
            {
                std::lock_guard lock(mutex);
                if (stop) break;
                // Swapping empties the queue in one step, so Start, which may read files, runs
                // without the lock and Add is not held up.
                fresh.swap(incoming);
            }
            for (auto& t : fresh) Start(std::move(t));
            for (auto it = active.begin(); it != active.end();) {
                // Remove invalidates only the erased iterator, so the next one is taken first.
                auto next = std::next(it);
                if (it->second->t->abandoned.load(std::memory_order_acquire)) {
                    Publish(*it->second->t, HttpResult::NetworkError, "abandoned");
                    Remove(it);
                }
                it = next;
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // Both values are copied out because `msg` is no longer valid once Remove takes
                // the handle out of `multi`.
                CURL* easy = msg->easy_handle;
                const CURLcode code = msg->data.result;
                auto it = active.find(easy);
                if (it == active.end()) continue;
                Finish(*it->second, code);
                Remove(it);
            }
            // Sleeps until a socket is ready, a wake-up arrives or a second passes. A wake-up sent
            // before the poll begins makes it return at once, so a request added after the swap
            // above is not left waiting.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Closing: whatever is still running or waiting ends as a network error.
        for (auto it = active.begin(); it != active.end();) {
            auto next = std::next(it);
            Publish(*it->second->t, HttpResult::NetworkError, "the HTTP client closed");
            Remove(it);
            it = next;
        }
        // Requests queued after the last swap were never started and have no handle, so publishing
        // them is enough.
        std::lock_guard lock(mutex);
        for (auto& t : incoming) Publish(*t, HttpResult::NetworkError, "the HTTP client closed");
        incoming.clear();
    }
};

CurlHttp::CurlHttp() : worker_(std::make_unique<Worker>()) {}

// The reset joins the thread, so no transfer is published after it.
CurlHttp::~CurlHttp() { worker_.reset(); }

void CurlHttp::Begin(std::shared_ptr<HttpTransfer> transfer) { worker_->Add(std::move(transfer)); }

// Only wakes the thread, which finds the request by its `abandoned` flag; the flag must be set
// before this call for that pass to see it.
void CurlHttp::Abandon(const std::shared_ptr<HttpTransfer>&) { curl_multi_wakeup(worker_->multi); }

}  // namespace kf
