// The simulated ad network: its thread, its clock hand-over with the main thread, its ads and their events.
//
// Order on the network's thread, which keeps runs repeatable: calls made before the last published time first, then
// every event due by that time (by due time, then in the order they were scheduled), then the calls of the running
// frame. An event scheduled in a frame waits at least for the next published time.
#include "platform/SimulatedAdNetwork.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace kf {

namespace {

// Slack for times that are sums of doubles. An event due at 0.1 + 0.2 holds 0.30000000000000004,
// which is greater than a published 0.3; with the slack it still fires at that time instead of one
// frame later.
constexpr double kEpsilon = 1e-9;
constexpr size_t kMaxEvents = 10000;   // a long session that nobody logs keeps only the latest events
const char* const kNoFill = "No fill.";

// Accepts a value only when the whole text is one finite number. An empty string or "0.5s" fails,
// and so do "inf" and "nan", which from_chars itself would parse. The result does not depend on
// the locale.
bool ToNumber(std::string_view s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The shared state and the network's thread.

struct SimulatedAdNetwork::Core : std::enable_shared_from_this<SimulatedAdNetwork::Core> {
    // A load goes from Idle to Loading, then to Loaded, or back to Idle without a fill. A show
    // goes from Loaded to Showing, and the close makes it Used. Load() takes a Used ad again;
    // Destroyed is final. The stage belongs to the network's thread; the main thread reads the
    // main* flags below instead.
    enum class Stage { Idle, Loading, Loaded, Showing, Used, Destroyed };
    struct Ad {
        AdFormat format = AdFormat::Banner;
        std::string unit;
        Stage stage = Stage::Idle;
        bool earned = false;
        double watchedAt = 0;       // when a rewarded ad on screen has been watched long enough to pay
        bool released = false;      // the game dropped its object
        bool mainLoaded = false;    // what IsLoaded answers: changed at the hand-over, never mid-frame
        bool mainDestroyed = false;
        bool bannerShown = false;
        BannerView::Events banner;
        InterstitialAd::Events interstitial;
        RewardedAd::Events rewarded;
        AppOpenAd::Events appOpen;
        AppOpenLoaded appOpenLoaded;
    };
    using Call = std::function<void()>;
    // Work of the network's thread, run under the lock with the time it happens; the game handler it returns runs
    // outside the lock.
    using Fire = std::function<Call(double now)>;
    // An event waiting for its time. `createdAt` is the published time when it was scheduled and
    // holds it back until a later one; `seq` breaks ties between equal due times; `ad` is 0 for
    // events of the SDK itself and otherwise keeps that ad from being forgotten.
    struct Due {
        double due = 0;
        double createdAt = 0;
        uint64_t seq = 0;
        uint64_t ad = 0;
        Fire fire;
    };
    struct Command {
        double stamp = 0;   // published time when the call was made
        std::function<void(double now)> run;
    };
    // Withheld means Initialize() was called while the init knob was off: its callbacks wait in
    // `initDone` until Configure() turns the knob on.
    enum class Init { NotStarted, Withheld, Scheduled, Done };

    Core(const Knobs& k, uint64_t seed, EventLoop* l) : knobs(k), rng(seed), loop(l) {}

    // Guards the fields down to `showing`. It is not recursive, so whatever may call Post(),
    // UpdateBanner() or a game handler has to let go of it first.
    mutable std::mutex m;
    // `wake` is waited on by the network's thread alone, so notify_one is enough; `quiet` is where
    // other threads wait for it to run out of work.
    std::condition_variable wake, quiet;
    bool stop = false;
    // True while a game handler runs outside the lock. The queues can look empty then, yet the
    // handler may still post calls, so Quiet() must not answer true.
    bool busy = false;
    // The clock of the network's thread: the latest frame time handed to Frame(). It does not move
    // between frames, so neither do the events that depend on it.
    double published = 0;
    uint64_t seq = 0;
    // Starts at 1 because 0 stands for "no ad" in Due::ad, `showing` and `presented`.
    uint64_t nextId = 1;
    std::deque<Command> commands;
    std::vector<Due> due;
    std::map<uint64_t, Ad> ads;
    std::vector<AdNetworkEvent> events;
    Knobs knobs;
    std::mt19937_64 rng;
    Init init = Init::NotStarted;
    std::vector<std::function<void()>> initDone;
    std::function<void(AppState)> appStateHandler;
    RequestConfiguration configuration;
    bool pauseOnBackground = false;
    // Set when a Show() call is accepted, before the ad reaches the presenter, so a second Show()
    // in the same frame is already refused. Cleared by the call that CloseFullScreen() posts.
    uint64_t showing = 0;   // the full-screen ad on screen, as the network's thread sees it

    // Guards the two hand-over lists. Where both locks are held, `m` is taken first; taking `m`
    // while holding this one could deadlock with Frame().
    std::mutex handover;
    // Two lists, because other threads may queue actions at any moment. Frame() runs all of
    // `fromNetwork` before `fromOthers`, so their interleaving does not change the order of the
    // network's own actions.
    std::vector<Call> fromNetwork, fromOthers;
    std::vector<Call> spareNetwork, spareOthers;   // main thread only: emptied lists, handed back next frame
    // Set with each hand-over (under its lock), cleared when the main thread takes them: most frames have none.
    std::atomic<bool> handedOver{false};

    // Main thread only.
    AdPresenter* presenter = nullptr;
    // The full-screen ad as the main thread sees it, 0 for none. It follows `showing` with a
    // hand-over's delay, and CloseFullScreen() goes by this one.
    uint64_t presented = 0;
    // Focus changes the ads cause, given to the input one a frame. An ad shown and closed in quick
    // succession queues false and then true, and the game sees both.
    std::deque<bool> focusToApply;
    std::optional<bool> withheldFocus;

    // Without a thread of its own, the network's work runs from the host's event loop (main thread only): a drain
    // is posted whenever work may have become due, and a hand-over or Settle drains what is left before it.
    EventLoop* loop = nullptr;
    bool drainPosted = false;
    bool draining = false;

    // Names the core whose thread is running, null on other threads. RunOnMainThread() compares it
    // with its own core, so a call from a second network's thread counts as coming from outside.
    static inline thread_local const Core* networkThread = nullptr;

    // --- the thread, or the host's loop ---

    void Loop() {
        networkThread = this;
        std::unique_lock lk(m);
        while (!stop) {
            Drain(lk);
            if (stop) break;
            quiet.notify_all();
            wake.wait(lk);
        }
        quiet.notify_all();
    }

    // Everything the published time allows, in the network's order, until nothing is left to do. Lock held; the
    // game's handlers run with it released.
    void Drain(std::unique_lock<std::mutex>& lk) {
        while (!stop) {
            if (!commands.empty() && commands.front().stamp < published) {
                RunCommand();
                continue;
            }
            if (auto it = NextEligible(); it != due.end()) {
                const uint64_t ad = it->ad;
                Fire fire = std::move(it->fire);
                due.erase(it);
                Call call = fire(published);
                if (call) {
                    busy = true;
                    lk.unlock();
                    // The log belongs to the main thread.
                    if (auto failure = Guarded(call, "an ad network callback"))
                        ToMain([text = *failure] { Log::Error(text); });
                    call = nullptr;
                    lk.lock();
                    busy = false;
                }
                if (ad) MaybeForget(ad);
                continue;
            }
            if (!commands.empty()) {
                RunCommand();
                continue;
            }
            return;
        }
    }

    // The host loop's side of Drain: it stands for the network's thread while it runs.
    void DrainOnLoop() {
        if (draining) return;
        draining = true;
        const Core* outer = networkThread;
        networkThread = this;
        {
            std::unique_lock lk(m);
            Drain(lk);
        }
        networkThread = outer;
        draining = false;
    }

    // Tells the thread, or the host's loop, that there may be work. Lock not held.
    void Wake() {
        if (!loop) {
            wake.notify_one();
            return;
        }
        if (drainPosted || draining) return;
        drainPosted = true;
        loop->Post([self = shared_from_this()] {
            self->drainPosted = false;
            self->DrainOnLoop();
        });
    }

    void RunCommand() {
        Command c = std::move(commands.front());
        commands.pop_front();
        c.run(c.stamp);
    }

    // Runs a game handler; what it throws is stopped here and named, never let through a frame or the thread.
    [[nodiscard]] static std::optional<std::string> Guarded(const Call& call, const char* what) {
        try {
            call();
        } catch (const std::exception& e) {
            return std::string(what) + " threw: " + e.what();
        } catch (...) {
            return std::string(what) + " threw";
        }
        return std::nullopt;
    }

    // Picks the next event to fire, or end(). It scans the whole list, which is unsorted. With 1.0
    // published, an event scheduled now and due at 1.0 passes the time test but fails the
    // `createdAt` one; it fires when a time past 1.0 is published. The lock must be held.
    [[nodiscard]] std::vector<Due>::iterator NextEligible() {
        auto best = due.end();
        for (auto it = due.begin(); it != due.end(); ++it) {
            if (it->due > published + kEpsilon || it->createdAt >= published) continue;
            if (best == due.end() || it->due < best->due - kEpsilon ||
                (std::abs(it->due - best->due) <= kEpsilon && it->seq < best->seq))
                best = it;
        }
        return best;
    }

    // Nothing more can happen before the next published time or call. Events still in the future
    // do not count, otherwise a load with a latency would block Settle() until its time came.
    [[nodiscard]] bool Quiet() {
        return stop || (!busy && commands.empty() && NextEligible() == due.end());
    }

    // --- helpers, lock held ---

    void Post(std::function<void(double now)> run) {
        {
            std::lock_guard lk(m);
            if (stop) return;
            commands.push_back({published, std::move(run)});
        }
        Wake();
    }

    void Schedule(double when, uint64_t ad, Fire fire) { due.push_back({when, published, ++seq, ad, std::move(fire)}); }

    void Record(double t, std::string event, std::string format, std::string message = {}) {
        // At 10000 events the oldest 5000 go at once and the new one makes 5001. Dropping them one
        // by one would move the whole vector for each new event.
        if (events.size() >= kMaxEvents) events.erase(events.begin(), events.begin() + kMaxEvents / 2);
        events.push_back({t, std::move(event), std::move(format), std::move(message)});
    }

    // Queues work for the main thread's next Frame(). It takes only the hand-over lock, so it may
    // be called with `m` held or not; the action itself runs with neither lock held and may take
    // `m`.
    void ToMain(Call action) {
        std::lock_guard lk(handover);
        fromNetwork.push_back(std::move(action));
        handedOver.store(true, std::memory_order_release);
    }

    [[nodiscard]] bool Draw() {
        // Keeps the top 53 bits and divides by 2^53, which gives a number from 0 up to but not
        // including 1. So a fill of 1 succeeds every time and a fill of 0 never does. The
        // generator's sequence is fixed by the C++ standard, so the same seed and the same order
        // of requests give the same fills.
        const double u = static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
        return u < knobs.fill;
    }

    // The pointer stays valid while other ads are added, as map nodes do not move, but only until
    // this ad is erased. Use it under the lock and look the id up again in later work.
    [[nodiscard]] Ad* Find(uint64_t id) {
        auto it = ads.find(id);
        return it == ads.end() ? nullptr : &it->second;
    }

    uint64_t NewAd(AdFormat format, const std::string& unit) {
        const uint64_t id = nextId++;
        Ad& ad = ads[id];
        ad.format = format;
        ad.unit = unit;
        return id;
    }

    // A dropped ad is forgotten once nothing more can happen to it.
    void MaybeForget(uint64_t id) {
        Ad* ad = Find(id);
        // An ad that is loading or on screen is kept even when released, because its outcome or
        // its close still has to be reported. The same goes for one with an event waiting: after a
        // late-reward close, "closed" fires first and the reward still in `due` holds the ad until
        // it has fired too.
        if (!ad || !ad->released || ad->stage == Stage::Loading || ad->stage == Stage::Showing) return;
        if (std::any_of(due.begin(), due.end(), [id](const Due& d) { return d.ad == id; })) return;
        ads.erase(id);
    }

    void ScheduleInit(double now) {
        init = Init::Scheduled;
        Schedule(now + knobs.latency, 0, [this](double t) -> Call {
            init = Init::Done;
            Record(t, "initialised", "sdk");
            // Takes the whole waiting list, so callbacks from several Initialize() calls made
            // before this moment run together on one event. The list is emptied under the lock and
            // the callbacks run outside it.
            auto callbacks = std::move(initDone);
            initDone.clear();
            return [callbacks] {
                for (auto& cb : callbacks)
                    if (cb) cb();
            };
        });
    }

    // Builds the event that pays a reward. With `whileOnScreen` it pays only if the ad is still
    // showing, so closing early forfeits it; the late reward passes false because the ad is Used
    // by then. The `earned` flag limits it to one payment per show.
    Fire Earned(uint64_t id, bool whileOnScreen) {
        return [this, id, whileOnScreen](double t) -> Call {
            Ad* ad = Find(id);
            if (!ad || ad->earned || ad->stage == Stage::Destroyed) return {};
            if (whileOnScreen && ad->stage != Stage::Showing) return {};
            ad->earned = true;
            Record(t, "earned", AdFormatName(ad->format));
            ToMain([this, id] {
                if (presenter && presented == id) presenter->RewardGranted();
            });
            auto handler = ad->rewarded.OnUserEarnedReward;
            return [handler] {
                if (handler) handler(AdReward{});
            };
        };
    }

    Call Shown(uint64_t id, double t) {
        Ad* ad = Find(id);
        if (!ad) return {};
        Record(t, "shown", AdFormatName(ad->format));
        // With a watch of 5, a rewarded ad shown at 10 counts as watched from 15 on. Other formats
        // have nothing to pay, so their time is the moment they appear.
        ad->watchedAt = t + (ad->format == AdFormat::Rewarded ? knobs.watch : 0);
        AdPresenter::FullScreen card{ad->format, ad->unit, ad->watchedAt};
        // Runs at the next hand-over. Until then IsLoaded() still answers true and
        // FullScreenOnScreen() false, so the main thread sees both change between frames.
        ToMain([this, id, card] {
            presented = id;
            {
                std::lock_guard lk(m);
                if (Ad* a = Find(id)) a->mainLoaded = false;
            }
            if (presenter) presenter->ShowFullScreen(card);
            // The ad is another screen in front of the app: the app loses focus while it is up.
            focusToApply.push_back(false);
        });
        // Only `earn=yes` pays during the show. The late reward is decided in CloseFullScreen(),
        // and `earn=no` schedules nothing in either place.
        if (ad->format == AdFormat::Rewarded && knobs.earn == Earn::Yes) Schedule(t + knobs.watch, id, Earned(id, true));
        switch (ad->format) {
            case AdFormat::Interstitial: return ad->interstitial.OnAdOpened;
            case AdFormat::Rewarded: return ad->rewarded.OnAdOpened;
            case AdFormat::AppOpen: return ad->appOpen.OnAdDidPresent;
            case AdFormat::Banner: break;
        }
        return {};
    }

    // --- main-thread side ---

    void UpdateBanner() {
        bool visible = false;
        {
            // The lock covers only the scan. The presenter is called after it is released, so it
            // may call back into the network.
            std::lock_guard lk(m);
            for (auto& [id, ad] : ads)
                if (ad.format == AdFormat::Banner && ad.mainLoaded && ad.bannerShown && !ad.mainDestroyed) visible = true;
        }
        if (presenter) presenter->SetBannerVisible(visible);
    }

    void Settle() {
        if (loop) {
            DrainOnLoop();
            return;
        }
        std::unique_lock lk(m);
        quiet.wait(lk, [this] { return Quiet(); });
    }

};

// ---------------------------------------------------------------------------------------------------------------
// The ad objects the game holds: a core and an id.

namespace {

using Core = SimulatedAdNetwork::Core;

// The load handler to call: the loaded one or the failed one.
Core::Call Outcome(bool filled, std::function<void()> loaded, std::function<void(const AdError&)> failed, AdError error) {
    // An empty loaded handler comes back as an empty Call, which Loop() skips. The failed one
    // needs the wrapper to carry its error and so does its own test.
    if (filled) return loaded;
    return [failed, error] {
        if (failed) failed(error);
    };
}

// What the four ad objects share: a core kept alive by the shared pointer, and an id instead of a
// pointer, so a forgotten ad is simply not found. Changes of stage are posted to the network's
// thread; what the main thread must see at once is set directly under the lock.
class SimAd {
protected:
    SimAd(std::shared_ptr<Core> core, uint64_t id) : core_(std::move(core)), id_(id) {}
    ~SimAd();
    void Load(const AdRequest& request) const;
    [[nodiscard]] bool Loaded() const;
    void ShowIt() const;
    void DestroyIt() const;
    template <class E, class Member>
    void SetHandlers(E events, Member member) const {
        // Set directly, not posted. The handlers are read when an event fires, so those set after
        // LoadAd() but before its outcome are the ones called.
        std::lock_guard lk(core_->m);
        if (auto* ad = core_->Find(id_)) ad->*member = std::move(events);
    }
    std::shared_ptr<Core> core_;
    uint64_t id_;
};

class SimBanner final : public BannerView, SimAd {
public:
    SimBanner(std::shared_ptr<Core> c, uint64_t id) : SimAd(std::move(c), id) {}
    void SetEvents(Events e) override { SetHandlers(std::move(e), &Core::Ad::banner); }
    void LoadAd(const AdRequest& r) override { Load(r); }
    void Show() override { SetShown(true); }
    void Hide() override { SetShown(false); }
    void Destroy() override { DestroyIt(); }
private:
    void SetShown(bool shown) {
        {
            std::lock_guard lk(core_->m);
            if (auto* ad = core_->Find(id_)) ad->bannerShown = shown;
        }
        // Called after the inner block has released the lock, because UpdateBanner() locks `m`
        // itself.
        core_->UpdateBanner();
    }
};

class SimInterstitial final : public InterstitialAd, SimAd {
public:
    SimInterstitial(std::shared_ptr<Core> c, uint64_t id) : SimAd(std::move(c), id) {}
    void SetEvents(Events e) override { SetHandlers(std::move(e), &Core::Ad::interstitial); }
    void LoadAd(const AdRequest& r) override { Load(r); }
    [[nodiscard]] bool IsLoaded() const override { return Loaded(); }
    void Show() override { ShowIt(); }
    void Destroy() override { DestroyIt(); }
};

class SimRewarded final : public RewardedAd, SimAd {
public:
    SimRewarded(std::shared_ptr<Core> c, uint64_t id) : SimAd(std::move(c), id) {}
    void SetEvents(Events e) override { SetHandlers(std::move(e), &Core::Ad::rewarded); }
    void LoadAd(const AdRequest& r) override { Load(r); }
    [[nodiscard]] bool IsLoaded() const override { return Loaded(); }
    void Show() override { ShowIt(); }
};

class SimAppOpen final : public AppOpenAd, SimAd {
public:
    SimAppOpen(std::shared_ptr<Core> c, uint64_t id) : SimAd(std::move(c), id) {}
    void SetEvents(Events e) override { SetHandlers(std::move(e), &Core::Ad::appOpen); }
    void Show() override { ShowIt(); }
    void Destroy() override { DestroyIt(); }
};

SimAd::~SimAd() {
    const uint64_t id = id_;
    Core* c = core_.get();
    // The raw pointer is enough: the queue belongs to the core, and the thread that runs it holds
    // a shared pointer. A shared pointer inside the queue would make the core own itself.
    c->Post([c, id](double) {
        if (auto* ad = c->Find(id)) ad->released = true;
        c->MaybeForget(id);
    });
}

std::string Keywords(const AdRequest& request) {
    std::string out;
    for (const auto& k : request.keywords) out += (out.empty() ? "" : ",") + k;
    return out;
}

void SimAd::Load(const AdRequest& request) const {
    Core* c = core_.get();
    const uint64_t id = id_;
    c->Post([c, id, keywords = Keywords(request)](double now) {
        Core::Ad* ad = c->Find(id);
        // A second load while one is under way, or while the ad is showing, is ignored without an
        // event. A Loaded or Used ad may be loaded again.
        if (!ad || ad->stage == Core::Stage::Destroyed || ad->stage == Core::Stage::Loading ||
            ad->stage == Core::Stage::Showing)
            return;
        ad->stage = Core::Stage::Loading;
        c->Record(now, "request", AdFormatName(ad->format), keywords);
        // The outcome is drawn at the request, not when it is due, so changing `fill` during the
        // latency does not affect a load already under way.
        const bool filled = c->Draw();
        c->Schedule(now + c->knobs.latency, id, [c, id, filled](double t) -> Core::Call {
            Core::Ad* ad = c->Find(id);
            // If the ad was destroyed while loading, the outcome is dropped: no event, no handler.
            if (!ad || ad->stage != Core::Stage::Loading) return {};
            ad->stage = filled ? Core::Stage::Loaded : Core::Stage::Idle;
            const AdFormat format = ad->format;
            c->Record(t, filled ? "loaded" : "failed_to_load", AdFormatName(format), filled ? "" : kNoFill);
            // Queued before the game's handler runs. An action that the handler passes to
            // RunOnMainThread() lands behind it in the same list and so finds IsLoaded() already
            // updated.
            c->ToMain([c, id, filled, format] {
                {
                    std::lock_guard lk(c->m);
                    if (Core::Ad* a = c->Find(id)) a->mainLoaded = filled;
                }
                if (format == AdFormat::Banner) c->UpdateBanner();
            });
            const AdError error{kNoFill};
            switch (format) {
                case AdFormat::Banner: return Outcome(filled, ad->banner.OnBannerAdLoaded, ad->banner.OnBannerAdLoadFailed, error);
                case AdFormat::Interstitial:
                    return Outcome(filled, ad->interstitial.OnAdLoaded, ad->interstitial.OnAdFailedToLoad, error);
                case AdFormat::Rewarded: return Outcome(filled, ad->rewarded.OnAdLoaded, ad->rewarded.OnAdFailedToLoad, error);
                case AdFormat::AppOpen: break;
            }
            return {};
        });
    });
}

bool SimAd::Loaded() const {
    std::lock_guard lk(core_->m);
    const Core::Ad* ad = core_->Find(id_);
    return ad && ad->mainLoaded && !ad->mainDestroyed;
}

void SimAd::ShowIt() const {
    Core* c = core_.get();
    const uint64_t id = id_;
    c->Post([c, id](double now) {
        Core::Ad* ad = c->Find(id);
        if (!ad || ad->stage == Core::Stage::Destroyed) return;
        std::string why;
        // The order decides the message: an ad on screen is the reason given first, whatever state
        // this ad is in. With none, a Used ad is told apart from one that was not loaded.
        if (c->showing != 0) why = "Another full-screen ad is already showing.";
        else if (ad->stage == Core::Stage::Used) why = "The ad has already been shown.";
        else if (ad->stage != Core::Stage::Loaded) why = "The ad is not ready to be shown.";
        if (!why.empty()) {
            // A refusal is an event like any other, so the handler is called at a later published
            // time and not from within Show().
            c->Schedule(now, id, [c, id, why](double t) -> Core::Call {
                Core::Ad* ad = c->Find(id);
                if (!ad || ad->stage == Core::Stage::Destroyed) return {};
                const bool appOpen = ad->format == AdFormat::AppOpen;
                c->Record(t, appOpen ? "failed_to_present" : "failed_to_show", AdFormatName(ad->format), why);
                std::function<void(const AdError&)> handler = appOpen ? ad->appOpen.OnAdFailedToPresent
                                                              : ad->format == AdFormat::Rewarded ? ad->rewarded.OnAdFailedToShow
                                                                                                 : ad->interstitial.OnAdFailedToShow;
                return [handler, why] {
                    if (handler) handler(AdError{why});
                };
            });
            return;
        }
        // Stage and `showing` are claimed here, ahead of the event that presents the ad, so calls
        // that follow in the same frame already find it showing.
        ad->stage = Core::Stage::Showing;
        ad->earned = false;
        c->showing = id;
        c->Schedule(now, id, [c, id](double t) { return c->Shown(id, t); });
    });
}

void SimAd::DestroyIt() const {
    {
        std::lock_guard lk(core_->m);
        // Set at once, so IsLoaded() turns false and a banner disappears without waiting for the
        // network's thread. The stage changes later, in the posted call.
        if (auto* ad = core_->Find(id_)) ad->mainDestroyed = true;
    }
    core_->UpdateBanner();
    Core* c = core_.get();
    const uint64_t id = id_;
    c->Post([c, id](double) {
        Core::Ad* ad = c->Find(id);
        if (!ad) return;
        // A destroyed ad reports nothing more; one on screen stays there until it is closed.
        const bool onScreen = ad->stage == Core::Stage::Showing;
        // A reward still waiting is dropped, since Earned() pays nothing for a Destroyed ad. The
        // handlers of an ad on screen are kept so that its close can still be reported.
        ad->stage = Core::Stage::Destroyed;
        if (!onScreen) {
            ad->banner = {};
            ad->interstitial = {};
            ad->rewarded = {};
            ad->appOpen = {};
        }
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The network.

bool SimulatedAdNetwork::ParseKnobs(std::string_view text, Knobs& knobs, std::string& error) {
    // Works on a copy that starts from the current settings: keys not named keep their values, and
    // an error halfway through "fill=1,latency=x" leaves the caller's knobs as they were. A key
    // given twice takes the last value.
    Knobs k = knobs;
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream in(spaced);
    bool any = false;
    for (std::string item; in >> item;) {
        any = true;
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "ad network setting \"" + item + "\" is not KEY=VALUE";
            return false;
        }
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        double v = 0;
        auto yesNo = [&](bool& out) {
            if (value == "yes") out = true;
            else if (value == "no") out = false;
            else { error = key + " takes yes or no, not \"" + value + "\""; return false; }
            return true;
        };
        if (key == "fill") {
            if (!ToNumber(value, v) || v < 0 || v > 1) { error = "fill takes a number from 0 to 1, not \"" + value + "\""; return false; }
            k.fill = v;
        } else if (key == "latency" || key == "watch") {
            if (!ToNumber(value, v) || v < 0 || v > 3600) {
                error = key + " takes seconds from 0 to 3600, not \"" + value + "\"";
                return false;
            }
            (key == "latency" ? k.latency : k.watch) = v;
        } else if (key == "init") {
            if (!yesNo(k.init)) return false;
        } else if (key == "earn") {
            if (value == "yes") k.earn = Earn::Yes;
            else if (value == "no") k.earn = Earn::No;
            else if (value == "late") k.earn = Earn::Late;
            else { error = "earn takes yes, no or late, not \"" + value + "\""; return false; }
        } else if (key == "appstate") {
            if (value == "after") k.appState = AppStateOrder::AfterFocus;
            else if (value == "before") k.appState = AppStateOrder::BeforeFocus;
            else { error = "appstate takes after or before, not \"" + value + "\""; return false; }
        } else {
            error = "unknown ad network setting \"" + key + "\" (fill, latency, init, earn, watch, appstate)";
            return false;
        }
    }
    if (!any) {
        error = "no ad network setting given (fill, latency, init, earn, watch, appstate)";
        return false;
    }
    knobs = k;
    return true;
}

SimulatedAdNetwork::SimulatedAdNetwork(const Knobs& knobs, uint64_t seed, EventLoop* hostLoop)
    : core_(std::make_shared<Core>(knobs, seed, hostLoop)), knobs_(knobs) {
    // The thread (or a posted drain) holds the state too, so the state outlives it whatever order things go in.
    if (!hostLoop) thread_ = std::thread([core = core_] { core->Loop(); });
}

SimulatedAdNetwork::~SimulatedAdNetwork() { Shutdown(); }

// May be called more than once; the destructor calls it again after an earlier call. It must not
// run on the network's thread, which cannot join itself. Joining comes first, so no handler is
// running while the queues are emptied.
void SimulatedAdNetwork::Shutdown() {
    {
        std::lock_guard lk(core_->m);
        core_->stop = true;
    }
    core_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
    // What was still on its way holds game handlers; drop it here, on the main thread.
    // They are destroyed outside the locks: an ad object going with them calls back in.
    std::vector<Core::Call> a, b;
    std::deque<Core::Command> commands;
    std::vector<Core::Due> due;
    std::map<uint64_t, Core::Ad> ads;
    std::vector<std::function<void()>> initDone;
    std::function<void(AppState)> appState;
    {
        std::lock_guard lk(core_->handover);
        a.swap(core_->fromNetwork);
        b.swap(core_->fromOthers);
    }
    {
        std::lock_guard lk(core_->m);
        commands.swap(core_->commands);
        due.swap(core_->due);
        ads.swap(core_->ads);
        initDone.swap(core_->initDone);
        appState.swap(core_->appStateHandler);
        core_->events.clear();
    }
    core_->presenter = nullptr;
    core_->presented = 0;
}

bool SimulatedAdNetwork::Running() const {
    std::lock_guard lk(core_->m);
    return !core_->stop;
}

// A bad setting changes nothing. A good one is kept twice: `knobs_` for the main thread at once,
// and the core's copy through a posted call, so it takes its place among the other calls. Events
// already scheduled keep their due time.
bool SimulatedAdNetwork::Configure(std::string_view args, std::string& error) {
    Knobs k = knobs_;
    if (!ParseKnobs(args, k, error)) return false;
    knobs_ = k;
    Core* c = core_.get();
    c->Post([c, k](double now) {
        c->knobs = k;
        // Turning init on starts the initialisation that was held back, with the latency counted
        // from now. It does nothing if Initialize() has not been called or has already been
        // answered.
        if (k.init && c->init == Core::Init::Withheld) c->ScheduleInit(now);
    });
    return true;
}

void SimulatedAdNetwork::Settle() { core_->Settle(); }

void SimulatedAdNetwork::Frame(double now, InputState* input) {
    Core& c = *core_;
    // The hand-over's lists keep their room from frame to frame: the emptied ones go back to the network. Each
    // call is freed when the hand-over is over, as it always was.
    struct Lists {
        Core& c;
        std::vector<Core::Call> fromNetwork, fromOthers;
        bool taken = false;
        explicit Lists(Core& core) : c(core) {}
        // Handed lock held: takes what was handed over, leaving emptied lists with room in its place.
        void Take() {
            fromNetwork.swap(c.spareNetwork);
            fromOthers.swap(c.spareOthers);
            fromNetwork.swap(c.fromNetwork);
            fromOthers.swap(c.fromOthers);
            taken = true;
        }
        ~Lists() {
            if (!taken) return;
            fromNetwork.clear();
            fromOthers.clear();
            c.spareNetwork.swap(fromNetwork);
            c.spareOthers.swap(fromOthers);
        }
        Lists(const Lists&) = delete;
        Lists& operator=(const Lists&) = delete;
    } lists(c);
    auto& fromNetwork = lists.fromNetwork;
    auto& fromOthers = lists.fromOthers;
    bool wake = false;
    {
        // Settle, take the hand-over and publish the new time under one hold of the lock: the thread is waiting
        // all the while, so this is what the three steps one after another would see. On the host's loop, what
        // its drains have not reached yet is drained here first.
        if (c.loop) c.DrainOnLoop();
        std::unique_lock lk(c.m);
        if (c.stop) return;
        if (!c.loop) c.quiet.wait(lk, [&c] { return c.Quiet(); });
        if (c.handedOver.load(std::memory_order_acquire)) {
            std::lock_guard handover(c.handover);
            lists.Take();
            c.handedOver.store(false, std::memory_order_relaxed);
        }
        c.published = std::max(c.published, now);
        // A thread with nothing that the new time makes due would only wake to wait again.
        wake = !c.stop && (!c.commands.empty() || c.NextEligible() != c.due.end());
    }
    if (wake) c.Wake();
    for (auto* batch : {&fromNetwork, &fromOthers})
        for (auto& call : *batch)
            if (auto failure = Core::Guarded(call, "a main-thread action of the ad network")) Log::Error(*failure);
    if (!input) return;
    // A focus change here came from outside (the player left for another app, or came back): the app's state.
    if (input->focusChange) {
        const bool gained = *input->focusChange;
        const AppState state = gained ? AppState::Foreground : AppState::Background;
        if (gained && knobs_.appState == AppStateOrder::BeforeFocus) {
            // This platform tells the app it is in the foreground before it gives the focus back.
            c.withheldFocus = true;
            input->focusChange.reset();
            Core* core = core_.get();
            core->Post([core](double stamp) {
                core->Schedule(stamp, 0, [core](double t) -> Core::Call {
                    core->Record(t, "app_state", "sdk", AppStateName(AppState::Foreground));
                    auto handler = core->appStateHandler;
                    return [core, handler] {
                        if (handler) handler(AppState::Foreground);
                        core->ToMain([core] {
                            if (core->withheldFocus) core->focusToApply.push_front(*core->withheldFocus);
                            core->withheldFocus.reset();
                        });
                    };
                });
            });
        } else {
            ReportAppState(state);
        }
    }
    if (!input->focusChange && !c.focusToApply.empty()) {
        input->focusChange = c.focusToApply.front();
        c.focusToApply.pop_front();
    }
}

void SimulatedAdNetwork::ReportAppState(AppState state) {
    Core* c = core_.get();
    c->Post([c, state](double stamp) {
        c->Schedule(stamp, 0, [c, state](double t) -> Core::Call {
            c->Record(t, "app_state", "sdk", AppStateName(state));
            auto handler = c->appStateHandler;
            return [handler, state] {
                if (handler) handler(state);
            };
        });
    });
}

// A newly attached presenter is told about the banner at once, as one may have been loaded and
// shown before it came. Null detaches it.
void SimulatedAdNetwork::SetPresenter(AdPresenter* presenter) {
    core_->presenter = presenter;
    if (presenter) core_->UpdateBanner();
}

bool SimulatedAdNetwork::FullScreenOnScreen() const { return core_->presented != 0; }

void SimulatedAdNetwork::CloseFullScreen() {
    Core* c = core_.get();
    const uint64_t id = c->presented;
    // Nothing is on screen yet if Show() was called but its hand-over has not arrived; the close
    // is then ignored.
    if (!id) return;
    c->presented = 0;
    if (c->presenter) c->presenter->HideFullScreen();
    c->focusToApply.push_back(true);
    c->Post([c, id](double now) {
        Core::Ad* ad = c->Find(id);
        // Cleared before the ad is looked for. An ad destroyed and released while on screen may
        // already be forgotten, and a `showing` left set would refuse every later full-screen ad.
        if (c->showing == id) c->showing = 0;
        if (!ad) return;
        if (ad->stage == Core::Stage::Showing) ad->stage = Core::Stage::Used;
        // A late reward comes after the close, but only for an ad watched to its end: one closed early pays nothing.
        const bool late = ad->format == AdFormat::Rewarded && c->knobs.earn == Earn::Late && !ad->earned &&
                          now + 1e-9 >= ad->watchedAt;
        c->Schedule(now, id, [c, id](double t) -> Core::Call {
            Core::Ad* ad = c->Find(id);
            if (!ad) return {};
            const bool appOpen = ad->format == AdFormat::AppOpen;
            c->Record(t, appOpen ? "dismissed" : "closed", AdFormatName(ad->format));
            return appOpen ? ad->appOpen.OnAdDidDismiss
                           : ad->format == AdFormat::Rewarded ? ad->rewarded.OnAdClosed : ad->interstitial.OnAdClosed;
        });
        // Scheduled after the close with the same due time, so its higher `seq` makes it fire
        // second. With watchedAt at 15, a close at 12 schedules no reward and one at 15 does.
        if (late) c->Schedule(now, id, c->Earned(id, false));
    });
}

std::vector<AdNetworkEvent> SimulatedAdNetwork::TakeEvents() {
    // What is due by the published time is settled first, so the answer does not depend on the threads' timing.
    core_->Settle();
    std::lock_guard lk(core_->m);
    std::vector<AdNetworkEvent> out;
    out.swap(core_->events);
    return out;
}

void SimulatedAdNetwork::SetiOSAppPauseOnBackground(bool pause) {
    Core* c = core_.get();
    c->Post([c, pause](double) { c->pauseOnBackground = pause; });
}

void SimulatedAdNetwork::SetRequestConfiguration(const RequestConfiguration& configuration) {
    Core* c = core_.get();
    c->Post([c, configuration](double) { c->configuration = configuration; });
}

void SimulatedAdNetwork::Initialize(std::function<void()> onComplete) {
    Core* c = core_.get();
    c->Post([c, onComplete = std::move(onComplete)](double now) {
        // Queued whatever the state. A call made while initialisation is withheld or scheduled
        // only joins the list and is answered by that one event.
        c->initDone.push_back(onComplete);
        switch (c->init) {
            case Core::Init::NotStarted:
                if (c->knobs.init) c->ScheduleInit(now);
                else c->init = Core::Init::Withheld;
                break;
            case Core::Init::Done: c->ScheduleInit(now); break;   // a second call reports again
            case Core::Init::Withheld:
            case Core::Init::Scheduled: break;
        }
    });
}

void SimulatedAdNetwork::RunOnMainThread(std::function<void()> action) {
    std::lock_guard lk(core_->handover);
    (Core::networkThread == core_.get() ? core_->fromNetwork : core_->fromOthers).push_back(std::move(action));
    core_->handedOver.store(true, std::memory_order_release);
}

void SimulatedAdNetwork::SubscribeAppStateChanged(std::function<void(AppState)> handler) {
    Core* c = core_.get();
    // There is one handler: a later subscription replaces it. It is read when a state change
    // fires, so it also gets a change reported just before it was set.
    c->Post([c, handler = std::move(handler)](double) { c->appStateHandler = handler; });
}

std::shared_ptr<BannerView> SimulatedAdNetwork::CreateBannerView(const std::string& adUnitId, AdSize, AdPosition) {
    // The ad is made directly under the lock, not by a posted call, so SetEvents() can find it as
    // soon as the object is returned.
    std::lock_guard lk(core_->m);
    return std::make_shared<SimBanner>(core_, core_->NewAd(AdFormat::Banner, adUnitId));
}

std::shared_ptr<InterstitialAd> SimulatedAdNetwork::CreateInterstitialAd(const std::string& adUnitId) {
    std::lock_guard lk(core_->m);
    return std::make_shared<SimInterstitial>(core_, core_->NewAd(AdFormat::Interstitial, adUnitId));
}

std::shared_ptr<RewardedAd> SimulatedAdNetwork::CreateRewardedAd(const std::string& adUnitId) {
    std::lock_guard lk(core_->m);
    return std::make_shared<SimRewarded>(core_, core_->NewAd(AdFormat::Rewarded, adUnitId));
}

void SimulatedAdNetwork::LoadAppOpenAd(const std::string& adUnitId, ScreenOrientation, const AdRequest& request,
                                       AppOpenLoaded onLoaded) {
    Core* c = core_.get();
    // The event needs a shared pointer to build the game's handle. Holding one in the queue would
    // keep the core alive through itself, so it carries a weak one and locks it when it fires.
    std::weak_ptr<Core> weak = core_;
    c->Post([c, weak, adUnitId, keywords = Keywords(request), onLoaded = std::move(onLoaded)](double now) {
        const uint64_t id = c->NewAd(AdFormat::AppOpen, adUnitId);
        Core::Ad& ad = c->ads[id];
        ad.stage = Core::Stage::Loading;
        ad.appOpenLoaded = onLoaded;
        // With no fill the game gets no object whose destructor could release the ad, so it starts
        // out released: Loop() forgets it right after the failure event.
        ad.released = true;   // until the game holds it
        c->Record(now, "request", AdFormatName(AdFormat::AppOpen), keywords);
        const bool filled = c->Draw();
        c->Schedule(now + c->knobs.latency, id, [c, weak, id, filled](double t) -> Core::Call {
            Core::Ad* ad = c->Find(id);
            if (!ad) return {};
            AppOpenLoaded callback = std::move(ad->appOpenLoaded);
            ad->appOpenLoaded = nullptr;
            if (!filled) {
                ad->stage = Core::Stage::Idle;
                c->Record(t, "failed_to_load", AdFormatName(AdFormat::AppOpen), kNoFill);
                return [callback] {
                    if (callback) callback(nullptr, AdError{kNoFill});
                };
            }
            ad->stage = Core::Stage::Loaded;
            // From here the handle below owns the ad, and its destructor marks it released. If the
            // callback does not keep the handle, it goes when Loop() frees the call, and the ad is
            // forgotten.
            ad->released = false;
            c->Record(t, "loaded", AdFormatName(AdFormat::AppOpen));
            c->ToMain([c, id] {
                std::lock_guard lk(c->m);
                if (Core::Ad* a = c->Find(id)) a->mainLoaded = true;
            });
            std::shared_ptr<Core> core = weak.lock();
            if (!core) return {};
            auto handle = std::make_shared<SimAppOpen>(std::move(core), id);
            return [callback, handle] {
                if (callback) callback(handle, std::nullopt);
            };
        });
    });
}

void SimulatedAdNetwork::OpenAdInspector(std::function<void(std::optional<AdError>)> onDone) {
    Core* c = core_.get();
    c->Post([c, onDone = std::move(onDone)](double now) {
        c->Schedule(now + c->knobs.latency, 0, [c, onDone](double t) -> Core::Call {
            std::optional<AdError> error;
            // Tested when the event fires, not when the call is made. Initialize() and then this
            // in one frame, with init on, share a due time; the initialisation has the lower
            // `seq`, finishes first, and the inspector opens.
            if (c->init != Core::Init::Done) error = AdError{"The ad inspector needs the SDK to finish initialising."};
            c->Record(t, "inspector", "sdk", error ? error->message : "opened");
            return [onDone, error] {
                if (onDone) onDone(error);
            };
        });
    });
}

// ---------------------------------------------------------------------------------------------------------------

void AdNetworkDriver::Awake() {
    std::weak_ptr<SimulatedAdNetwork> weak = network;
    Engine::Current().AddInputSource([weak](InputState& input) {
        if (auto n = weak.lock()) n->Frame(Time::time(), &input);
    });
}

void AdNetworkDriver::OnDestroy() {
    if (network) network->Shutdown();
}

}  // namespace kf
