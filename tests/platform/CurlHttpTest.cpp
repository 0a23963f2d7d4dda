// The libcurl client on its own: what it refuses before any transfer, and requests that outlive their client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/CurlHttp.h"
#include "platform/Log.h"
#include "support/TestTls.h"

namespace kf {
namespace {

// Polls a request the way a frame would, for at most a bounded real time.
bool EndsWithin(const HttpRequest& r, std::chrono::seconds limit) {
    // The steady clock keeps a change of the system time from moving the deadline. The loop asks
    // isDone() before it looks at the clock, so a request that finished during the last sleep
    // still counts.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!r.isDone()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct CurlClient : ::testing::Test {
    const test::TestCertificates& certs = test::TestCertificates::Get();
    // Built from certs, and members initialise in declaration order, so this has to stay below it.
    test::TlsTestServer server{certs.trusted};
    HttpOptions trusting;
    void SetUp() override {
        ASSERT_TRUE(certs.error.empty()) << certs.error;
        // libcurl takes a proxy from these variables, and one set on the machine could draw the
        // requests away from the local server. They are removed for the whole process and not put
        // back.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        ASSERT_TRUE(server.Start()) << server.Error();
        trusting.extraCaFile = certs.trusted.ca.string();
        Log::SetEcho(false);
    }
    void TearDown() override { Log::SetEcho(true); }
};

TEST_F(CurlClient, WhatIsRefusedBeforeAnyTransfer) {
    CurlHttp http;
    HttpOptions missingCa;
    missingCa.extraCaFile = certs.dir.string() + "/no-such-ca.pem";
    // The page exists, so in the third case only the CA file can be the reason for the failure.
    server.Serve("/f/a.txt", test::Body("text"));
    struct Case {
        std::string url;
        HttpOptions options;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(server.Port()) + "/f/a.txt", trusting, "only https"},
        {"ftp://127.0.0.1/f/a.txt", trusting, "only https"},
        {server.Base("f") + "a.txt", missingCa, "cannot read the CA file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest r = http.GetText(c.url, c.options);
        ASSERT_TRUE(EndsWithin(r, std::chrono::seconds(10)));
        EXPECT_TRUE(r.isNetworkError());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        EXPECT_TRUE(r.text().empty());
    }
    // Has to come before the good request below, which does reach the server.
    EXPECT_TRUE(server.Requests().empty());
    // The same client then completes a transfer, so the three refusals left it usable.
    HttpRequest fine = http.GetText(server.Base("f") + "a.txt", trusting);
    ASSERT_TRUE(EndsWithin(fine, std::chrono::seconds(10)));
    EXPECT_EQ(fine.result(), HttpResult::Success) << fine.error();
    EXPECT_EQ(fine.text(), "text");
}

TEST_F(CurlClient, ARequestHeldPastItsClientReadsAsANetworkError) {
    test::Route trickle;
    trickle.trickle = true;
    trickle.body = "slow";
    server.Serve("/f/slow.txt", trickle);
    auto http = std::make_unique<CurlHttp>();
    HttpRequest r = http->GetText(server.Base("f") + "slow.txt", trusting);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the server has counted the request, so that the client is destroyed in the
    // middle of a transfer and not before it connected. If ten seconds pass first, the assertion
    // below stops the test.
    while (server.Count("/f/slow.txt") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Count("/f/slow.txt"), 1);
    EXPECT_FALSE(r.isDone());
    // Nothing polls or sleeps between this and the checks, so the request has to be finished by
    // the time the client's destructor returns.
    http.reset();
    EXPECT_TRUE(r.isDone());
    EXPECT_TRUE(r.isNetworkError());
    r.Release();   // to a client that is gone: nothing to tell
    EXPECT_FALSE(r.Valid());
}

}  // namespace
}  // namespace kf
