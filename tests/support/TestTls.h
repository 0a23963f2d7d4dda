// A throw-away HTTPS file host for the promotion tests: certificates made with the openssl tool, and a small TLS
// server on 127.0.0.1 that serves fixed answers by path (statuses, redirects, huge and trickling bodies). It takes a
// bounded number of connections and stops by itself after a bounded time.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kf::test {

// Two independent CAs, each with a server certificate for 127.0.0.1, made once per test process.
struct TestCertificates {
    struct Chain {
        std::filesystem::path ca, cert, key;
    };
    std::filesystem::path dir;
    Chain trusted;   // the CA the game is told to trust
    Chain other;     // a CA the game knows nothing of
    std::string error;   // set when the openssl tool failed
    [[nodiscard]] static const TestCertificates& Get();
};

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t generatedBytes = 0;    // a body of this many bytes made on the fly instead of `body`
    bool announceLength = true;   // false: no Content-Length, the body ends when the connection closes
    bool trickle = false;         // `body` one byte a second
};

// A fixed answer.
inline Route Body(std::string body, int status = 200) {
    Route r;
    r.body = std::move(body);
    r.status = status;
    return r;
}

class TlsTestServer {
public:
    static constexpr int kMaxConnections = 64;
    static constexpr auto kLifetime = std::chrono::seconds(90);

    explicit TlsTestServer(const TestCertificates::Chain& chain);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). False with Error() when it cannot.
    bool Start(uint16_t port = 0);
    // Closes the listening socket and every connection, and waits for them.
    void Stop();
    [[nodiscard]] uint16_t Port() const { return port_; }
    [[nodiscard]] std::string Base(const std::string& folder) const;   // "https://127.0.0.1:PORT/folder/"
    [[nodiscard]] const std::string& Error() const { return error_; }

    void Serve(const std::string& path, Route route);

    // Paths asked for, in arrival order.
    [[nodiscard]] std::vector<std::string> Requests() const;
    [[nodiscard]] int Count(const std::string& path) const;
    // Connections that have ended, and the body bytes written to each (by path).
    struct Ended {
        std::string path;   // empty when no request was read (a refused handshake)
        size_t bodyBytesSent = 0;
        bool peerLeft = false;   // the client closed before the whole body was sent
    };
    [[nodiscard]] std::vector<Ended> EndedConnections() const;
    [[nodiscard]] int OpenConnections() const { return open_.load(); }

private:
    void AcceptLoop();
    void Handle(int fd);
    std::string certFile_, keyFile_;
    void* ctx_ = nullptr;   // SSL_CTX
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::chrono::steady_clock::time_point started_;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
    std::vector<Ended> ended_;
};

// A PNG of w x h pixels, every pixel `rgba`.
[[nodiscard]] std::string SolidPng(int w, int h, uint32_t rgba);

}  // namespace kf::test
