// The promotion panel on a headless engine whose HTTP client is the real one, talking to the test file host. Frames
// are stepped with a short real pause between them, as a running game would, so the client's thread gets on.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ads/AdsSystem.h"
#include "app/PromoPanel.h"
#include "app/UiBuild.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/UI.h"
#include "support/TestTls.h"
#include "shell/SfxManager.h"
#include "support/TestEngine.h"

namespace kf::test {

inline constexpr const char* kOwnPackage = "com.keyfall.game";
inline constexpr const char* kDefaultPage = "market://details?id=com.keyfall.more";

struct PromoFixture : ::testing::Test {
    const TestCertificates& certs = TestCertificates::Get();
    TlsTestServer server{certs.trusted};
    std::unique_ptr<TestEngine> t;
    GameObject* page = nullptr;   // the menu page the panels sit on, inactive until Show()
    std::ostringstream out, err;
    std::unique_ptr<ScriptRunner> script;
    std::string png = SolidPng(48, 32, 0x30c070ff);

    void SetUp() override {
        ASSERT_TRUE(certs.error.empty()) << certs.error;
        // The file host is on this machine: no proxy of the environment may stand between.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        ASSERT_TRUE(server.Start()) << server.Error();
        Log::SetEcho(false);
        t = std::make_unique<TestEngine>();
        GameObject* sfx = (*t)->CreateRoot("SfxManager", false);
        auto* manager = sfx->AddComponent<SfxManager>();
        manager->aSource = sfx->AddComponent<AudioSource>();
        manager->Click = t->audio.Load((*t)->resources, "sfx/Click");
        sfx->SetActive(true);
        GameObject* canvas = (*t)->CreateRoot("UITheme");
        canvas->AddComponent<Canvas>();
        page = ui::Fill(canvas, "Page", false);
        ScriptHooks hooks;
        hooks.stepFrame = [this] { Frame(); };
        script = std::make_unique<ScriptRunner>(**t, hooks, out, err);
    }
    void TearDown() override {
        Log::SetListener({});
        Log::SetEcho(true);
        script.reset();
        t.reset();
        server.Stop();
    }

    HttpClient& Http() { return (*t)->Http(); }
    void Frame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        t->Frames(1);
    }
    // Frames until `done` holds, for at most `realSeconds` of real time; whether it held.
    bool FramesUntil(const std::function<bool()>& done, double realSeconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
        }
        return true;
    }
    // Every download has ended: no request is held any more.
    bool DownloadsEnded(double realSeconds = 20) {
        return FramesUntil([this] { return Http().LiveRequests() == 0; }, realSeconds);
    }

    // Serves a logo and a content text under /folder/.
    void Serve(const std::string& folder, const std::string& content, const std::string& logo) {
        server.Serve("/" + folder + "/ad_logo.png", Body(logo));
        server.Serve("/" + folder + "/ad_content.txt", Body(content));
    }
    void Serve(const std::string& folder, const std::string& content) { Serve(folder, content, png); }

    // A panel whose files are under `base`, trusting the test CA unless told otherwise.
    AdsSystem* Panel(const std::string& base, bool trustTestCa = true) {
        PromoSettings s{base, kDefaultPage, kOwnPackage, trustTestCa ? certs.trusted.ca.string() : ""};
        AdsSystem* ads = BuildPromoPanel(**t, page, s);
        scene_[ads] = {ads->adLogo->texture, ads->adName->text()};
        return ads;
    }
    void Show() { page->SetActive(true); }
    void Hide() { page->SetActive(false); }

    // One script line; its JSON output when it printed one.
    Json Line(const std::string& line) {
        const size_t before = out.str().size();
        std::string error;
        bool quit = false;
        EXPECT_TRUE(script->RunLine(line, error, quit)) << error;
        const std::string printed = out.str().substr(before);
        return printed.empty() ? Json() : Json::parse(printed);
    }
    Json LogLine() { return Line("log"); }

    // The panel as the scene made it: the same logo texture and name.
    void ExpectUnchanged(const AdsSystem& ads) { ExpectScene(ads, false); }
    // The scene's logo and name, with the download done or not.
    void ExpectScene(const AdsSystem& ads, bool downloaded) {
        EXPECT_EQ(ads.isDownloadDone, downloaded);
        EXPECT_EQ(ads.adLogo->texture, scene_[&ads].first);
        EXPECT_EQ(ads.adName->text(), scene_[&ads].second);
        if (!downloaded) {
            EXPECT_EQ(ads.urlPackAge, "market://details?id=");
        }
    }

    // The fetch of `url` in a `log` line's fetches; null when there is none.
    static const Json* Fetch(const Json& log, const std::string& url) {
        for (const auto& f : log["fetches"])
            if (f["url"] == url) return &f;
        return nullptr;
    }

private:
    std::map<const AdsSystem*, std::pair<TexturePtr, std::string>> scene_;
};

}  // namespace kf::test
