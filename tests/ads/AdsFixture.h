// The ad controller, its card and banner, and the simulated network with its thread running, on a headless engine:
// the test steps the game clock frame by frame and sets the network's fill, latency and payouts. Reward slots and
// the results hook count their calls, with the clock time and thread of each.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "ads/AdsManager.h"
#include "app/AdScreens.h"
#include "platform/Engine.h"
#include "platform/SimulatedAdNetwork.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf::test {

// Records what the app's components are told of focus.
class FocusProbe : public Component {
public:
    std::vector<bool> seen;
protected:
    void OnApplicationFocus(bool focus) override {
        seen.push_back(focus);
        Log::Info(focus ? "probe: focus gained" : "probe: focus lost");
    }
};

struct Payment {
    double t = 0;
    uint64_t frame = 0;
    bool mainThread = false;
};

struct AdsGame {
    LogCapture log;
    TestEngine t;
    AdsBuild ads;
    AdsManager* m = nullptr;
    SimulatedAdNetwork* net = nullptr;
    FocusProbe* probe = nullptr;
    std::array<std::vector<Payment>, 5> paid;
    std::vector<Payment> results;
    std::vector<AdNetworkEvent> events;   // every network event so far
    std::thread::id mainThread = std::this_thread::get_id();

    explicit AdsGame(const std::string& knobs, bool loadData = true) {
        AppOptions options;
        options.ads = knobs;
        options.seed = 11;
        ads = BuildAds(*t, options);
        m = ads.manager;
        net = ads.network;
        // Slot 0 keeps the controller's own handler: the level row handed in with the request.
        for (size_t i = 1; i < paid.size(); ++i) m->rewards[i] = [this, i] { paid[i].push_back(Now()); };
        m->ShowEndGame_Scene = [this](int gold) {
            EXPECT_EQ(gold, 0);
            results.push_back(Now());
        };
        GameObject* probeObject = t->CreateRoot("Probe");
        probe = probeObject->AddComponent<FocusProbe>();
        if (loadData) m->LoadData();
    }

    Payment Now() const { return {Time::time(), Time::frameCount(), std::this_thread::get_id() == mainThread}; }
    void Frames(int n) { t.Frames(n); }
    void Seconds(double s) { t.Seconds(s); }
    // Frames until `pred` holds, at most `maxSeconds` of game clock; false if it never did.
    template <class P>
    bool Until(P pred, double maxSeconds = 30) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
            if (pred()) return true;
            Frames(1);
        }
        return pred();
    }
    const std::vector<AdNetworkEvent>& Events() {
        for (auto& e : net->TakeEvents()) events.push_back(std::move(e));
        return events;
    }
    int Count(const std::string& event, const std::string& format) {
        int n = 0;
        for (const auto& e : Events()) n += e.event == event && e.format == format;
        return n;
    }
    // The first event of a kind, or nullptr.
    const AdNetworkEvent* First(const std::string& event, const std::string& format) {
        for (const auto& e : Events())
            if (e.event == event && e.format == format) return &e;
        return nullptr;
    }
    int Lines(const std::string& text) const {
        int n = 0;
        for (const auto& l : log.lines) n += l == text;
        return n;
    }
    size_t LineIndex(const std::string& text) const {
        for (size_t i = 0; i < log.lines.size(); ++i)
            if (log.lines[i] == text) return i;
        return log.lines.size();
    }
    bool Active(const std::string& name) {
        GameObject* o = t->Find(name);
        return o && o->ActiveInHierarchy();
    }
    std::string Text(const std::string& name) {
        GameObject* o = t->Find(name);
        Label* l = o ? o->GetComponent<Label>() : nullptr;
        return l ? l->text() : std::string("<no label " + name + ">");
    }
    // A press and a release on the centre of an object, one frame apart, as a player's mouse would.
    void Click(const std::string& name) {
        GameObject* o = t->Find(name, true);
        ASSERT_NE(o, nullptr) << name;
        const Rect r = o->LocalRect();
        Tap(t->camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2})));
    }
    void Tap(Vector2 screen) {
        t->input.MouseDown(screen);
        Frames(1);
        t->input.MouseUp(screen);
        Frames(1);
    }
    // A trip to another app and back: the focus goes, and comes back a few frames later.
    void TripAway() {
        t->input.Focus(false);
        Frames(3);
        t->input.Focus(true);
    }
    // Everything loaded: the first app-open, rewarded, interstitial and banner loads have been handed over.
    void WaitAllLoaded() {
        ASSERT_TRUE(Until([&] {
            return m->appOpenAd && m->rewardedAd && m->rewardedAd->IsLoaded() && m->interstitialAd &&
                   m->interstitialAd->IsLoaded();
        }));
    }
};

}  // namespace kf::test
