// The simulated ad network on its own, driven by a hand-held clock: its settings, its thread, its game-clock latency,
// its seeded draws, what it refuses to show, and that its runs do not depend on the threads' timing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/Input.h"
#include "platform/SimulatedAdNetwork.h"

namespace kf {
namespace {

using Knobs = SimulatedAdNetwork::Knobs;

// Starts from the default knobs, so a test names just the settings it cares about. A text that
// does not parse fails the calling test with the parser's message, but the test still runs on.
Knobs Parse(const std::string& text) {
    Knobs k;
    std::string error;
    EXPECT_TRUE(SimulatedAdNetwork::ParseKnobs(text, k, error)) << error;
    return k;
}

// A host's event loop as a page has it: tasks wait in a queue until the test runs them, between frames.
struct QueueLoop final : EventLoop {
    std::vector<std::function<void()>> tasks;
    // True just while RunAll is inside a task; the handler test reads it to tell a turn of the
    // loop from a hand-over.
    bool inTask = false;
    // Counts posts and is not lowered when tasks run, so it still shows that the network asked for
    // turns after the queue has been emptied.
    int posted = 0;
    // The delay is ignored: a task is ready at the next RunAll. Latency therefore has to come from
    // the game clock passed to Frame, not from the loop.
    void Post(std::function<void()> task, double) override {
        ++posted;
        tasks.push_back(std::move(task));
    }
    void RunAll() {
        while (!tasks.empty()) {
            // The queue is moved out before it is run, because a task may post again and a
            // push_back into the vector being walked would invalidate the iteration. The outer
            // loop then runs those new tasks too, so a task that reposted itself without end would
            // keep RunAll from returning.
            auto now = std::move(tasks);
            // A moved-from vector is valid but its contents are unspecified; the clear makes it
            // surely empty before tasks post into it.
            tasks.clear();
            for (auto& t : now) {
                inTask = true;
                t();
                inTask = false;
            }
        }
    }
};

// How the network's work is driven: its own thread, or a host loop whose tasks run between frames, or one whose
// tasks never get their turn (a script stepping frames back to back), so only the hand-overs drain it.
enum class Drive { Thread, LoopBetweenFrames, LoopStarved };

// The network with a clock of whole frames, handed over as the engine does at the start of each frame.
struct Driven {
    // Declared before net, so it is built before the network receives its address and destroyed
    // after the network is gone.
    QueueLoop loop;
    Drive drive;
    SimulatedAdNetwork net;
    // Time is kept as a whole number of frames and divided by 60 when asked for, so no rounding
    // error adds up: frame 30 is exactly 0.5 s.
    long frame = 0;
    InputState input;
    explicit Driven(const std::string& knobs, uint64_t seed = 3, Drive how = Drive::Thread)
        : drive(how), net(Parse(knobs), seed, how == Drive::Thread ? nullptr : &loop) {
        // Publishes time 0 before the test makes its first call, which is why a request made
        // before any Step is stamped 0.0.
        net.Frame(0, &input);
    }
    [[nodiscard]] double Now() const { return static_cast<double>(frame) / 60.0; }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, then the network gets the new time and the input, and
            // BeginFrame comes last. A focus change made between two steps is thus still in the
            // input when the network looks at it.
            ++frame;
            net.Frame(Now(), &input);
            input.BeginFrame();
            // With LoopStarved the posted tasks just pile up in the queue, and the network has to
            // get its work done within Frame.
            if (drive == Drive::LoopBetweenFrames) loop.RunAll();
        }
    }
    std::vector<AdNetworkEvent> events;
    // Taking events removes them from the network, so they are gathered here and repeated checks
    // see the whole run. The returned reference is to the growing list, which a later call may
    // extend.
    const std::vector<AdNetworkEvent>& Events() {
        for (auto& e : net.TakeEvents()) events.push_back(e);
        return events;
    }
    // Counts over the whole run so far and over every ad of the test, whatever its format.
    int Count(const std::string& event) {
        int n = 0;
        for (const auto& e : Events()) n += e.event == event;
        return n;
    }
};

// --- settings ---

TEST(AdNetworkKnobs, ReadCommaOrSpaceSeparatedSettings) {
    Knobs k = Parse("fill=0.25,latency=1.5,init=no,earn=late,watch=12,appstate=before");
    EXPECT_DOUBLE_EQ(k.fill, 0.25);
    EXPECT_DOUBLE_EQ(k.latency, 1.5);
    EXPECT_FALSE(k.init);
    EXPECT_EQ(k.earn, SimulatedAdNetwork::Earn::Late);
    EXPECT_DOUBLE_EQ(k.watch, 12);
    EXPECT_EQ(k.appState, SimulatedAdNetwork::AppStateOrder::BeforeFocus);
    Knobs s = Parse(" fill=1   earn=no ");
    EXPECT_DOUBLE_EQ(s.fill, 1);
    EXPECT_EQ(s.earn, SimulatedAdNetwork::Earn::No);
    // Compared with a fresh Knobs and not with a number, so the check holds when the default is
    // changed.
    EXPECT_DOUBLE_EQ(s.latency, Knobs{}.latency) << "what is not named keeps its value";
}

TEST(AdNetworkKnobs, RefuseBadSettingsWithAMessageAndChangeNothing) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"fill=1.5", "fill takes a number from 0 to 1"},
        {"fill=-0.1", "fill takes"},
        {"fill=half", "fill takes"},
        {"latency=-1", "latency takes seconds"},
        {"watch=nan", "watch takes seconds"},
        {"init=maybe", "init takes yes or no"},
        {"earn=sometimes", "earn takes yes, no or late"},
        {"appstate=never", "appstate takes after or before"},
        {"colour=red", "unknown ad network setting \"colour\""},
        {"fill", "is not KEY=VALUE"},
        {"=1", "is not KEY=VALUE"},
        {"", "no ad network setting given"},
        {"fill=0.5,latency=x", "latency takes"},
    };
    for (const auto& c : cases) {
        Knobs k;
        // 0.7 is a value no case sets, so a partial write would show. In the last case fill=0.5 is
        // good and latency=x is not: fill must still read 0.7, so settings may be stored only once
        // the whole text has parsed.
        k.fill = 0.7;
        std::string error;
        EXPECT_FALSE(SimulatedAdNetwork::ParseKnobs(c.text, k, error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        EXPECT_DOUBLE_EQ(k.fill, 0.7) << c.text << ": nothing changes on an error";
    }
}

// --- the thread and the clock ---

TEST(AdNetworkThread, EventsArriveOnTheNetworksThreadAndHandOversOnTheMainThread) {
    Driven d("fill=1 latency=0.1");
    const auto main = std::this_thread::get_id();
    // Atomic because the handlers write them on the network's thread while the test reads them on
    // its own. Each stays false both when its handler does not run and when it runs on the wrong
    // thread.
    std::atomic<bool> onNetwork{false}, handedOver{false}, initOnNetwork{false};
    d.net.Initialize([&] { initOnNetwork = std::this_thread::get_id() != main; });
    auto ad = d.net.CreateInterstitialAd("unit");
    InterstitialAd::Events e;
    e.OnAdLoaded = [&] {
        onNetwork = std::this_thread::get_id() != main;
        d.net.RunOnMainThread([&] { handedOver = std::this_thread::get_id() == main; });
    };
    ad->SetEvents(e);
    ad->LoadAd({{"kw"}});
    // A latency of 0.1 s is 6 frames; the rest leaves room for the hand-over that runs the
    // main-thread task.
    d.Step(12);
    EXPECT_TRUE(initOnNetwork);
    EXPECT_TRUE(onNetwork);
    EXPECT_TRUE(handedOver);
}

TEST(AdNetworkThread, LatencyFollowsTheGameClockAndLoadedChangesOnlyAtAHandOver) {
    Driven d("fill=1 latency=0.5");
    std::atomic<int> loaded{0};
    auto ad = d.net.CreateRewardedAd("unit");
    RewardedAd::Events e;
    e.OnAdLoaded = [&] { ++loaded; };
    ad->SetEvents(e);
    ad->LoadAd({});
    // However long the wall clock runs, nothing happens until the game clock reaches the latency.
    d.Step(29);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.net.Settle();
    EXPECT_EQ(loaded, 0) << "at " << d.Now();
    EXPECT_FALSE(ad->IsLoaded());
    d.Step();   // 0.5 s
    // The handler runs on another thread, so the network is settled before the counter is read;
    // otherwise the check would race with it.
    d.net.Settle();
    EXPECT_EQ(loaded, 1) << "reported in the frame the clock reached 0.5 s";
    EXPECT_FALSE(ad->IsLoaded()) << "the game sees it at the next hand-over";
    d.Step();
    EXPECT_TRUE(ad->IsLoaded());
    ASSERT_EQ(d.Count("loaded"), 1);
    // The event carries the time the load fell due, 30/60, and not that of the hand-over at 31/60
    // where the game saw it.
    EXPECT_NEAR(d.Events().back().t, 0.5, 1e-9);
    EXPECT_EQ(d.Events().front().event, "request");
    EXPECT_EQ(d.Events().front().t, 0.0);
}

TEST(AdNetworkThread, ShutdownStopsEverythingOnItsWay) {
    Driven d("fill=1 latency=0.1");
    std::atomic<int> calls{0};
    auto ad = d.net.CreateInterstitialAd("unit");
    InterstitialAd::Events e;
    e.OnAdLoaded = [&] { ++calls; };
    ad->SetEvents(e);
    ad->LoadAd({});
    // The load falls due at frame 6, so after 2 frames it is still on its way when the network is
    // shut down.
    d.Step(2);
    EXPECT_TRUE(d.net.Running());
    d.net.Shutdown();
    EXPECT_FALSE(d.net.Running());
    d.Step(30);
    ad->LoadAd({});
    ad->Show();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(ad->IsLoaded());
    // No events were taken earlier in this test, so the empty list also covers the request made
    // before the shutdown.
    EXPECT_TRUE(d.net.TakeEvents().empty());
}

// --- draws ---

std::vector<bool> Outcomes(uint64_t seed) {
    // With no latency all requests fall due together and the seeded draws alone decide which are
    // filled.
    Driven d("fill=0.5 latency=0", seed);
    std::vector<std::shared_ptr<InterstitialAd>> ads;
    for (int i = 0; i < 40; ++i) {
        ads.push_back(d.net.CreateInterstitialAd("unit"));
        ads.back()->LoadAd({});
    }
    // One frame makes the loads due and a later hand-over makes IsLoaded show them; the third is
    // slack.
    d.Step(3);
    std::vector<bool> out;
    for (auto& ad : ads) out.push_back(ad->IsLoaded());
    return out;
}

TEST(AdNetworkDraws, TheSameSeedFillsTheSameRequests) {
    const auto a = Outcomes(42), b = Outcomes(42), c = Outcomes(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Of 40 requests about 20 should fill. The bounds accept 6 to 34, and as the seed is fixed the
    // count does not vary from run to run.
    const auto filled = std::count(a.begin(), a.end(), true);
    EXPECT_GT(filled, 5) << "a fill of one half fills some";
    EXPECT_LT(filled, 35) << "and fails some";
}

TEST(AdNetworkDraws, FillZeroAndOneAreCertain) {
    for (const char* knobs : {"fill=0 latency=0", "fill=1 latency=0"}) {
        Driven d(knobs);
        std::vector<std::shared_ptr<RewardedAd>> ads;
        for (int i = 0; i < 30; ++i) {
            ads.push_back(d.net.CreateRewardedAd("unit"));
            ads.back()->LoadAd({});
        }
        d.Step(3);
        const bool expected = std::string(knobs).starts_with("fill=1");
        for (auto& ad : ads) EXPECT_EQ(ad->IsLoaded(), expected) << knobs;
        // A load that is not filled must also report itself, so all 30 requests are accounted for
        // either way.
        EXPECT_EQ(d.Count(expected ? "loaded" : "failed_to_load"), 30) << knobs;
    }
}

// --- showing ---

TEST(AdNetworkShow, RefusesWhatCannotBeShown) {
    Driven d("fill=1 latency=0.1");
    std::vector<std::string> errors;
    // The message is passed on to the main thread, so errors is touched by one thread and needs no
    // lock. The error is copied because the task runs after the handler has returned.
    auto failed = [&](const AdError& e) { d.net.RunOnMainThread([&errors, e] { errors.push_back(e.message); }); };

    auto early = d.net.CreateInterstitialAd("unit");
    // The handlers are set by position, and the one for a refused show sits in a different slot
    // for each format: fifth here, fourth for the rewarded ad, first for the app-open ad.
    // Reordering the fields of an Events struct would hook it to another event.
    early->SetEvents({nullptr, nullptr, nullptr, nullptr, failed});
    early->Show();   // never loaded
    d.Step(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The ad is not ready to be shown.");

    std::shared_ptr<AppOpenAd> open;
    d.net.LoadAppOpenAd("unit", ScreenOrientation::Portrait, {}, [&](std::shared_ptr<AppOpenAd> ad, std::optional<AdError>) {
        // Capturing the pointer by value keeps the ad alive until the main thread stores it.
        d.net.RunOnMainThread([&open, ad] { open = ad; });
    });
    auto rewarded = d.net.CreateRewardedAd("unit");
    rewarded->SetEvents({nullptr, nullptr, nullptr, failed, nullptr, nullptr});
    rewarded->LoadAd({});
    d.Step(10);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(rewarded->IsLoaded());
    open->SetEvents({failed, nullptr, nullptr});
    open->Show();
    d.Step(3);
    EXPECT_TRUE(d.net.FullScreenOnScreen());
    rewarded->Show();   // one full-screen ad at a time
    d.Step(3);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Another full-screen ad is already showing.");
    d.net.CloseFullScreen();
    d.Step(3);
    open->Show();   // an app-open ad shows once
    d.Step(3);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2], "The ad has already been shown.");
    // The app-open ad's refusal has its own event name. The two failed_to_show are the
    // interstitial that was not loaded and the rewarded ad blocked by the one on screen.
    EXPECT_EQ(d.Count("failed_to_present"), 1);
    EXPECT_EQ(d.Count("failed_to_show"), 2);
    EXPECT_EQ(d.Count("dismissed"), 1);
}

TEST(AdNetworkShow, AFullScreenAdTakesTheFocusAndGivesItBackAndIsNoAppStateChange) {
    Driven d("fill=1 latency=0.1");
    std::vector<AppState> states;
    d.net.SubscribeAppStateChanged([&](AppState s) { d.net.RunOnMainThread([&states, s] { states.push_back(s); }); });
    auto ad = d.net.CreateInterstitialAd("unit");
    ad->LoadAd({});
    d.Step(10);
    ad->Show();
    std::vector<bool> focus;
    // The frames are stepped by hand here because focusChange has to be read after Frame has set
    // it and before BeginFrame starts the input afresh.
    for (int i = 0; i < 5; ++i) {
        ++d.frame;
        d.net.Frame(d.Now(), &d.input);
        if (d.input.focusChange) focus.push_back(*d.input.focusChange);
        d.input.BeginFrame();
    }
    d.net.CloseFullScreen();
    for (int i = 0; i < 5; ++i) {
        ++d.frame;
        d.net.Frame(d.Now(), &d.input);
        if (d.input.focusChange) focus.push_back(*d.input.focusChange);
        d.input.BeginFrame();
    }
    // One loss and one return over ten frames: the change is reported once, not repeated while the
    // ad stays up.
    EXPECT_EQ(focus, (std::vector<bool>{false, true}));
    EXPECT_TRUE(states.empty());
    // A focus change from outside is a trip to another app.
    d.input.Focus(false);
    d.Step(3);
    d.input.Focus(true);
    d.Step(3);
    EXPECT_EQ(states, (std::vector<AppState>{AppState::Background, AppState::Foreground}));
}

// --- repeatable runs ---

// A small controller-like client whose handlers are slow by a random few hundred microseconds: the log of the
// network must not depend on it.
std::vector<std::string> JitteredRun(unsigned jitterSeed, Drive drive = Drive::Thread) {
    Driven d("fill=0.6 latency=0.05", 9, drive);
    std::mt19937 jitter(jitterSeed);
    // The generator is shared by handlers that may run on different threads, and mt19937 does no
    // locking of its own.
    std::mutex jm;
    auto slow = [&] {
        std::lock_guard lk(jm);
        std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 400));
    };
    // Holds every ad until the run ends, as the local pointer in request is gone when it returns.
    std::vector<std::shared_ptr<InterstitialAd>> keep;
    std::function<void(int)> request = [&](int left) {
        auto ad = d.net.CreateInterstitialAd("unit");
        keep.push_back(ad);
        InterstitialAd::Events e;
        // left is copied because the parameter no longer exists when the handler runs; the rest
        // lives as long as the run.
        e.OnAdFailedToLoad = [&, left](const AdError&) {
            slow();
            // The retry is made on the main thread at a hand-over, so the frame it falls in
            // follows the game clock and not the length of the handler's sleep.
            if (left > 0) d.net.RunOnMainThread([&request, left] { request(left - 1); });
        };
        e.OnAdLoaded = [&] { slow(); };
        ad->SetEvents(e);
        ad->LoadAd({});
    };
    d.net.Initialize([&] { slow(); });
    // Four chains of up to 7 requests each, left counting from 6 down to 0; a chain ends at its
    // first fill.
    for (int i = 0; i < 4; ++i) request(6);
    d.Step(60);
    std::vector<std::string> log;
    for (const auto& e : d.Events())
        log.push_back(std::to_string(e.t) + " " + e.event + " " + e.format + " " + e.message);
    return log;
}

TEST(AdNetworkRuns, TheSameCallsGiveTheSameEventsWhateverTheThreadsTiming) {
    const auto a = JitteredRun(1), b = JitteredRun(2);
    // Guards the comparison below, since two empty logs would be equal as well.
    EXPECT_GT(a.size(), 10u);
    EXPECT_EQ(a, b);
}

// --- on a host's event loop (the page's, in a browser) ---

TEST(AdNetworkOnAHostLoop, TheSameCallsGiveTheSameEventsAsOnItsThread) {
    const auto onThread = JitteredRun(1, Drive::Thread);
    EXPECT_GT(onThread.size(), 10u);
    EXPECT_EQ(JitteredRun(1, Drive::LoopBetweenFrames), onThread) << "the loop's tasks between frames";
    EXPECT_EQ(JitteredRun(1, Drive::LoopStarved), onThread) << "only the hand-overs drain it";
}

TEST(AdNetworkOnAHostLoop, HandlersRunFromTheLoopNeverInsideTheCallThatAsked) {
    for (Drive drive : {Drive::LoopBetweenFrames, Drive::LoopStarved}) {
        Driven d("fill=1 latency=0", 3, drive);
        bool inCall = false;
        std::vector<std::string> calledBack;   // each handler: where it ran
        auto where = [&](const char* what) {
            // inCall is tested first, so a handler run directly by a call is caught even if a loop
            // task were active. Plain flags will do, as everything here runs on the test's thread.
            calledBack.push_back(std::string(what) + (inCall ? " inside a call" : d.loop.inTask ? " from the loop" : " at a hand-over"));
        };
        auto call = [&](auto&& f) {
            inCall = true;
            f();
            inCall = false;
        };
        auto ad = d.net.CreateInterstitialAd("unit");
        InterstitialAd::Events e;
        e.OnAdLoaded = [&] { where("loaded"); };
        e.OnAdOpened = [&] { where("opened"); };
        e.OnAdClosed = [&] { where("closed"); };
        ad->SetEvents(e);
        call([&] { d.net.Initialize([&] { where("initialised"); }); });
        call([&] { ad->LoadAd({}); });
        EXPECT_TRUE(calledBack.empty()) << "a latency of 0 still waits for the next published time";
        // The first frame publishes a time at which the load is due, the second lets the game see
        // it as loaded.
        d.Step(2);
        ASSERT_TRUE(ad->IsLoaded());
        call([&] { ad->Show(); });
        d.Step(2);
        call([&] { d.net.CloseFullScreen(); });
        d.Step(2);
        const char* expected = drive == Drive::LoopBetweenFrames ? " from the loop" : " at a hand-over";
        ASSERT_EQ(calledBack.size(), 4u);
        EXPECT_EQ(calledBack, (std::vector<std::string>{std::string("initialised") + expected, std::string("loaded") + expected,
                                                        std::string("opened") + expected, std::string("closed") + expected}));
        EXPECT_GT(d.loop.posted, 0) << "the network asks the loop for its turns";
    }
}

TEST(AdNetworkOnAHostLoop, LatencyFollowsTheGameClockHoweverOftenTheLoopRuns) {
    Driven d("fill=1 latency=0.5", 3, Drive::LoopBetweenFrames);
    int loaded = 0;
    auto ad = d.net.CreateRewardedAd("unit");
    RewardedAd::Events e;
    e.OnAdLoaded = [&] { ++loaded; };
    ad->SetEvents(e);
    ad->LoadAd({});
    for (int i = 0; i < 29; ++i) {
        d.Step();
        // Gives the loop an extra turn in each frame; neither this nor Settle moves the game
        // clock, so the load must not come any sooner.
        d.loop.Post([] {}, 0);
        d.loop.RunAll();
        d.net.Settle();
    }
    EXPECT_EQ(loaded, 0) << "at " << d.Now();
    d.Step();   // 0.5 s: the drain the hand-over posted delivers it before the next frame
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(ad->IsLoaded()) << "the game sees it at the next hand-over";
    d.Step();
    EXPECT_TRUE(ad->IsLoaded());
}

TEST(AdNetworkOnAHostLoop, ADrainLeftOnTheLoopAfterShutdownDoesNothing) {
    Driven d("fill=1 latency=0", 3, Drive::LoopStarved);
    int calls = 0;
    auto ad = d.net.CreateInterstitialAd("unit");
    InterstitialAd::Events e;
    e.OnAdLoaded = [&] { ++calls; };
    ad->SetEvents(e);
    ad->LoadAd({});
    d.Step();   // the load is due; its drain waits on the loop
    // Makes sure a drain really is waiting; without one, running the loop after the shutdown would
    // prove nothing.
    ASSERT_FALSE(d.loop.tasks.empty());
    d.net.Shutdown();
    // The leftover task runs after the shutdown, while the network object still exists, and must
    // call no handler.
    d.loop.RunAll();
    d.Step(3);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_TRUE(d.net.TakeEvents().empty());
}

}  // namespace
}  // namespace kf
