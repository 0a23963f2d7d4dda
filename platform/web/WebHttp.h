// HTTP in the browser: the page's fetch, which runs beside the main thread and reports back on it between frames;
// pictures are decoded by the browser. Same results and limits as the desktop client.
#pragma once
#include <map>
#include <memory>

#include "platform/Http.h"

namespace kf {

class WebHttp final : public HttpClient {
public:
    WebHttp();
    // Ends every transfer still running; requests still held read as network errors.
    ~WebHttp() override;
    // The page's report of one transfer (see keyfall_web.js).
    static void Done(int id, int result, int status, const uint8_t* data, int len, int width, int height, const char* error);

protected:
    void Begin(std::shared_ptr<HttpTransfer> transfer) override;
    void Abandon(const std::shared_ptr<HttpTransfer>& transfer) override;

private:
    std::map<int, std::shared_ptr<HttpTransfer>> running_;
    int next_ = 1;
};

}  // namespace kf
