// The HTTP client on libcurl: one thread of its own runs every transfer side by side and decodes downloaded images,
// so the main thread only polls. TLS is always verified against the system's store (plus a request's extra CA file);
// only https is spoken, redirects included.
#pragma once
#include <memory>

#include "platform/Http.h"

namespace kf {

class CurlHttp final : public HttpClient {
public:
    CurlHttp();
    // Ends every transfer still running and waits for the client's thread; requests still held read as network errors.
    ~CurlHttp() override;

protected:
    void Begin(std::shared_ptr<HttpTransfer> transfer) override;
    void Abandon(const std::shared_ptr<HttpTransfer>& transfer) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace kf
