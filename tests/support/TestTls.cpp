// The test file host: certificates through the openssl tool, a blocking TLS server with one thread per connection
// (short socket timeouts, so every loop notices a stop), and PNG pictures written by libpng.
#include "support/TestTls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace kf::test {

namespace {

// Appends the command's output and errors to `log`, so one file gathers the output of several
// commands for the error text. The line goes through the shell and the log path is not quoted, so
// paths must hold no spaces or shell characters.
bool Run(const std::string& command, const std::filesystem::path& log) {
    const std::string line = command + " >>" + log.string() + " 2>&1";
    return std::system(line.c_str()) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A CA and a server certificate for 127.0.0.1 signed by it, named after `name`.
bool MakeChain(const std::filesystem::path& dir, const std::string& name, TestCertificates::Chain& out) {
    const auto log = dir / "openssl.log";
    const std::string d = dir.string() + "/";
    out.ca = dir / (name + "-ca.pem");
    out.cert = dir / (name + ".pem");
    out.key = dir / (name + ".key");
    // Setting the lowest bit keeps the serial from being zero: a random 6 becomes 7, and 0 becomes
    // 1.
    const std::string serial = std::to_string(std::random_device{}() | 1u);
    // Three steps, each needing the files of the one before: a self-signed CA with its key, a
    // server key with a signing request, then the certificate the CA signs from that request. The
    // && stops at the first failure. The last step also reads server.ext, which the Certificates
    // constructor must have written.
    return Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -keyout " + d + name +
                   "-ca.key -out " + out.ca.string() + " -subj '/CN=Keyfall test CA " + name +
                   "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
               log) &&
           Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + out.key.string() +
                   " -out " + d + name + ".csr -subj /CN=127.0.0.1",
               log) &&
           Run("openssl x509 -req -in " + d + name + ".csr -CA " + out.ca.string() + " -CAkey " + d + name +
                   "-ca.key -set_serial " + serial + " -days 2 -extfile " + d + "server.ext -out " + out.cert.string(),
               log);
}

// Makes two separate chains with different CAs, so a client given the CA of one has no ground to
// accept a server using the other. Failure is reported through `error`, not by throwing.
struct Certificates : TestCertificates {
    Certificates() {
        // A writable array, because mkdtemp puts the final folder name into it in place of the
        // X's.
        char tmpl[] = "/tmp/keyfall-promo-certs-XXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "no temporary folder";
            return;
        }
        dir = tmpl;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before openssl reads the file. Clients connect by IP address, which is matched against
        // the subjectAltName entry.
        std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                             "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
        if (!MakeChain(dir, "trusted", trusted) || !MakeChain(dir, "other", other))
            error = "the openssl tool failed:\n" + Slurp(dir / "openssl.log");
    }
    ~Certificates() {
        std::error_code ec;
        // `dir` is empty when no folder could be made. The error_code form keeps a failed removal
        // from throwing out of the destructor.
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Retries what a socket timeout interrupted until it works, fails for good, the server stops or its time is up.
template <class F>
int Retry(SSL* ssl, const std::atomic<bool>& stop, std::chrono::steady_clock::time_point deadline, F op) {
    // `op` is run again unchanged, which OpenSSL requires after an interrupted write. Each try
    // blocks only as long as the socket timeouts allow, so the stop flag and deadline are looked
    // at often. They are checked only after a failed try, so a success is always returned.
    for (;;) {
        const int r = op();
        if (r > 0) return r;
        const int e = SSL_get_error(ssl, r);
        const bool again = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ||
                           (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (!again || stop.load() || std::chrono::steady_clock::now() > deadline) return r;
    }
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
    // Made on the first call and shared by the whole process, so openssl runs once; the folder is
    // removed when the process exits normally. Callers must look at `error` before using the
    // paths.
    static const Certificates certs;
    return certs;
}

TlsTestServer::TlsTestServer(const TestCertificates::Chain& chain)
    : certFile_(chain.cert.string()), keyFile_(chain.key.string()) {}

TlsTestServer::~TlsTestServer() { Stop(); }

// Needs a started server, as Start finds out the port. Base("a") ends in "/a/", so a file below it
// is registered with Serve as "/a/" plus its name.
std::string TlsTestServer::Base(const std::string& folder) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + folder + "/";
}

// Port 0 lets the system choose a free one. A running server is stopped first; routes and recorded
// requests are kept, so a test can restart the server and go on.
bool TlsTestServer::Start(uint16_t port) {
    Stop();
    std::signal(SIGPIPE, SIG_IGN);   // a client that leaves mid-body must not end the test process
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile_.c_str(), SSL_FILETYPE_PEM) != 1) {
        error_ = "cannot load the server certificate " + certFile_;
        if (ctx) SSL_CTX_free(ctx);
        return false;
    }
    // From here on Stop frees the context, which is why the failure path below calls Stop while
    // the one above frees it directly.
    ctx_ = ctx;
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // Lets a restart bind the same port while connections of the former run are still in
    // TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 16) != 0) {
        // The text is built before Stop, whose own calls could change errno.
        error_ = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        Stop();
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads back the port actually bound, which matters when 0 was asked for.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The flag and start time must be set before the thread starts: Stop left the flag true, and
    // AcceptLoop would return at once.
    stop_ = false;
    started_ = std::chrono::steady_clock::now();
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. Once the accept thread is joined no connection can be added; the connection
// threads are then joined, and only after that are the socket and the context they use released.
void TlsTestServer::Stop() {
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // The threads are moved out so they can be joined without the lock, which Handle needs
        // before it can finish; joining under it would deadlock.
        connections.swap(connections_);
    }
    for (auto& c : connections) c.join();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    ctx_ = nullptr;
}

// May be called while the server runs. A request already being answered keeps the copy of the
// route it took.
void TlsTestServer::Serve(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::vector<std::string> TlsTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TlsTestServer::Count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // Compares the whole path exactly, and requests that were answered with 404 count too.
    for (const auto& r : requests_) n += r == path;
    return n;
}

std::vector<TlsTestServer::Ended> TlsTestServer::EndedConnections() const {
    // A connection is listed when it ends, so the order is that of ending, and a request can show
    // in Requests before its connection shows here.
    std::lock_guard lock(mutex_);
    return ended_;
}

void TlsTestServer::AcceptLoop() {
    int accepted = 0;
    while (!stop_ && std::chrono::steady_clock::now() - started_ < kLifetime) {
        pollfd p{listenFd_, POLLIN, 0};
        // Waits at most 100 ms, so a stop or the end of the lifetime is noticed without a client
        // connecting.
        if (poll(&p, 1, 100) <= 0) continue;
        const int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Counts all connections since Start, not those open at once, and is never lowered. Those
        // over the limit are closed without a handshake.
        if (++accepted > kMaxConnections) {
            close(fd);
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { Handle(fd); });
    }
}

void TlsTestServer::Handle(int fd) {
    // Raised first and lowered last, after the record is added, so when the count drops the
    // connection is already in the ended list.
    ++open_;
    const auto deadline = started_ + kLifetime;
    // 100,000 microseconds, a tenth of a second, for each blocking read or write; Retry turns
    // these short waits into a longer one.
    timeval tv{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    Ended ended;
    bool sentAll = true;
    auto write = [&](const char* data, size_t n) {
        size_t done = 0;
        // SSL_write may take fewer bytes than offered, so the rest is offered until all are gone
        // or Retry gives up.
        while (done < n) {
            const int w = Retry(ssl, stop_, deadline, [&] { return SSL_write(ssl, data + done, static_cast<int>(n - done)); });
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        return true;
    };
    // The client has closed its side (or sent anything at all, which a fetch never does mid-answer).
    auto peerLeft = [&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        char c;
        const int r = SSL_read(ssl, &c, 1);
        const int e = SSL_get_error(ssl, r);
        // Wanting more input means that what arrived carried no application data, as with a TLS
        // control message, and is not a sign of leaving.
        return r <= 0 && e != SSL_ERROR_WANT_READ;
    };

    // When the handshake fails, as when the client rejects the certificate, everything up to the
    // cleanup is skipped and the connection is still recorded, with an empty path.
    if (Retry(ssl, stop_, deadline, [&] { return SSL_accept(ssl); }) == 1) {
        std::string head;
        char buf[2048];
        // Reads up to the blank line that ends the request head. The size limit stops a client
        // that never sends one.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
            const int r = Retry(ssl, stop_, deadline, [&] { return SSL_read(ssl, buf, sizeof buf); });
            if (r <= 0) break;
            head.append(buf, static_cast<size_t>(r));
        }
        // For "GET /a/b HTTP/1.1" the spaces are at 3 and 8, so the path is the 4 characters from
        // position 4. With no space at all, sp1 + 1 wraps to 0 and sp2 is npos as well, which the
        // check below turns away.
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        if (head.starts_with("GET ") && sp2 != std::string::npos) {
            ended.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
            Route route;
            route.status = 404;
            route.body = "no such file";
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(ended.path);
                // The route is copied under the lock and sent without it, so a slow answer does
                // not hold up other connections or Serve.
                if (auto it = routes_.find(ended.path); it != routes_.end()) route = it->second;
            }
            const size_t length = route.generatedBytes ? route.generatedBytes : route.body.size();
            std::string header = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
            // Without this header the client can tell the end of the body only by the connection
            // closing.
            if (route.announceLength) header += "Content-Length: " + std::to_string(length) + "\r\n";
            for (const auto& [k, v] : route.headers) header += k + ": " + v + "\r\n";
            header += "Connection: close\r\n\r\n";
            if (!write(header.data(), header.size())) {
                sentAll = false;
            } else if (route.generatedBytes) {
                // One block is sent repeatedly, so a huge body needs little memory: 150,000 bytes
                // go out as 65,536, 65,536 and 18,928.
                const std::string chunk(64 * 1024, 'x');
                while (ended.bodyBytesSent < length && sentAll) {
                    const size_t n = std::min(chunk.size(), length - ended.bodyBytesSent);
                    sentAll = write(chunk.data(), n);
                    if (sentAll) ended.bodyBytesSent += n;
                }
            } else if (route.trickle) {
                for (size_t i = 0; i < length && sentAll; ++i) {
                    // Ten waits of 100 ms before each byte make about one byte a second, yet a
                    // stop or a departed client is noticed within a wait or so.
                    for (int tick = 0; tick < 10 && sentAll; ++tick) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        if (stop_ || peerLeft() || std::chrono::steady_clock::now() > deadline) sentAll = false;
                    }
                    if (sentAll) sentAll = write(route.body.data() + i, 1);
                    if (sentAll) ++ended.bodyBytesSent;
                }
            } else {
                sentAll = write(route.body.data(), route.body.size());
                if (sentAll) ended.bodyBytesSent = route.body.size();
            }
            // An answer cut short by Stop is not put down to the client.
            ended.peerLeft = !sentAll && !stop_;
            // The closing alert is sent only after a whole answer, so a client can tell a
            // broken-off one from a finished one.
            if (sentAll) SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    // SSL_free leaves a descriptor given by SSL_set_fd open, so it is closed here.
    close(fd);
    {
        std::lock_guard lock(mutex_);
        ended_.push_back(std::move(ended));
    }
    --open_;
}

// The colour is read as 0xRRGGBBAA: 0xff000080 gives red 255, green 0, blue 0, alpha 128. Returns
// an empty string when libpng fails.
std::string SolidPng(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<uint8_t>(rgba);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed; the second one writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    // The second call sets `size` to the bytes really written, so anything beyond them is cut off.
    out.resize(size);
    return out;
}

}  // namespace kf::test
