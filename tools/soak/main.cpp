// keyfall-soak: a thousand autoplayed games in one headless game, on a real store file, with the store checked
// after every game and the process's memory printed as it goes. Run by hand (scripts/soak.sh), never by CI.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/AppOptions.h"
#include "app/Game.h"
#include "gameplay/GamePlayManager.h"
#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/headless/HeadlessAudio.h"
#include "tools/soak/Player.h"
#include "tools/soak/SoakAssets.h"
#include "tools/soak/StoreAudit.h"

namespace fs = std::filesystem;
using namespace kf;
using namespace kf::soak;

namespace {

// The defaults hold for each option the command line leaves out; Parse overwrites the others.
struct Options {
    int games = 1000;
    uint64_t seed = 1;
    int every = 100;          // games between two memory lines
    int shortSongs = 12;
    int gems = 300;           // the game never gives gems, so the soak gives some for the gem continues
    fs::path shipped = KF_ASSETS_DIR;
    bool keep = false;
    bool trace = false;
};

const char* kUsage =
    "usage: keyfall-soak [--games N] [--seed N] [--every N] [--short-songs N] [--gems N] [--assets DIR] [--keep] [--trace]\n"
    "  Plays N games (default 1000) headless on a real store in a temporary folder and checks the store after each.\n"
    "  --trace prints each action of the player and each change of the play screen's state on standard error.\n"
    "  Exit status 0 when every check held, 1 on an inconsistency or a screen that never came, 2 on bad arguments.\n";

// The whole text must be a number: "12" passes, "12x" stops at the x and fails, and an empty text
// leaves `end` at its start and fails. `out` is written even on failure, so use it only after
// true.
bool ParseInt(const char* text, long min, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && out >= min;
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps `i` on to the option's value. The && in the chain below runs it only for the
        // option that matched. When the value is refused, as in "--games 0", no later branch
        // matches the name either, and the chain ends in nullopt.
        auto value = [&](long min, long& v) { return i + 1 < argc && ParseInt(argv[++i], min, v); };
        long v = 0;
        if (a == "--games" && value(1, v)) o.games = static_cast<int>(v);
        else if (a == "--seed" && value(0, v)) o.seed = static_cast<uint64_t>(v);
        else if (a == "--every" && value(1, v)) o.every = static_cast<int>(v);
        else if (a == "--short-songs" && value(0, v)) o.shortSongs = static_cast<int>(v);
        else if (a == "--gems" && value(0, v)) o.gems = static_cast<int>(v);
        else if (a == "--assets" && i + 1 < argc) o.shipped = argv[++i];
        else if (a == "--keep") o.keep = true;
        else if (a == "--trace") o.trace = true;
        else return std::nullopt;
    }
    return o;
}

// Resident memory of this process, in MB.
double ResidentMb() {
    // The first two numbers of statm are the total and the resident size in pages, hence the page
    // size below: 25600 pages of 4096 bytes make 100 MB. If the file cannot be opened or read, the
    // result is 0.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Allocated bytes, the large blocks that malloc maps on their own included (a long vector is one of them).
double HeapMb() {
    // Read it beside ResidentMb: freed memory that malloc keeps for reuse can stay resident but is
    // not counted here, so growth in both figures points to live allocations.
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

std::string Mb(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", v);
    return buf;
}

// The game's log, counted: what it wrote is part of what the soak saw.
struct LogTally {
    // These totals count every error and warning, also those whose text finds no place in the map.
    int errors = 0, warnings = 0;
    std::map<std::string, int> distinctErrors;   // at most kDistinct lines, so a chatty fault cannot grow it
    static constexpr size_t kDistinct = 20;
    void Add(LogLevel level, const std::string& line) {
        if (level == LogLevel::Warning) ++warnings;
        if (level != LogLevel::Error) return;
        ++errors;
        // A line already in the map keeps counting after the map is full; a new one is then
        // dropped. The counts in the map can therefore add up to less than `errors`.
        if (auto it = distinctErrors.find(line); it != distinctErrors.end()) ++it->second;
        else if (distinctErrors.size() < kDistinct) distinctErrors.emplace(line, 1);
    }
};

// One run of the game on the store: the engine, its services and the player.
struct GameRun {
    // The store is borrowed and must outlive the run, as must the assets, which Player keeps by
    // reference. Random is seeded before the engine and the game are built, so anything they draw
    // from it follows the seed.
    GameRun(ProgressStore& store, const SoakAssets& assets, const Options& o) {
        Random::Seed(o.seed);
        EngineServices services;
        services.assets = assets.Root();
        services.store = &store;
        services.audio = &audio;
        services.app = &app;
        services.screenSize = {1080, 1920};
        services.safeArea = {0, 0, 1080, 1920};
        engine = std::make_unique<Engine>(services);
        engine->input.platform = RuntimePlatform::Android;   // the game's touch path
        AppOptions options;
        options.seed = o.seed;
        // The watch value is the 2 that Player's own `watch_` starts from; ShuffleAds replaces
        // this set-up later in the soak.
        options.ads = "fill=1,latency=0.2,watch=2";
        // The tests' product settings: the promotion's file host is a closed loopback port, so a soak never
        // reaches outside the machine.
        options.product = fs::path(KF_SOURCE_DIR) / "tests" / "fixtures" / "product.json";
        session = BuildGame(*engine, options);
        // The player's generator gets a seed of its own, derived from the run's, so a run can be
        // repeated without both starting from the same number: seed 1 gives 7936.
        player = std::make_unique<Player>(*engine, session, assets, o.seed * 7919 + 17);
    }
    // The player holds a reference to the engine and goes first. The engine then goes while the
    // session and the services it was given still exist; left to the reverse order of the members,
    // the session would go before it.
    ~GameRun() {
        player.reset();
        engine.reset();
    }
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
    std::unique_ptr<Player> player;
};

// Needs a running game: without one the count is 0, and StoreAudit would call every owned theme a
// fault.
int Themes() { return GamePlayManager::instance ? static_cast<int>(GamePlayManager::instance->lstTheme.size()) : 0; }

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = Parse(argc, argv);
    if (!parsed) {
        std::cerr << kUsage;
        // Status 2 stands for a soak that never began: bad arguments here, and below a temporary
        // folder or an assets folder that could not be made.
        return 2;
    }
    const Options o = *parsed;
    std::string tmpl = (fs::temp_directory_path() / "keyfall-soak-XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, so the string must be writable
    // and `folder` is taken from it only afterwards.
    if (!mkdtemp(tmpl.data())) {
        std::cerr << "soak: cannot make a temporary folder\n";
        return 2;
    }
    const fs::path folder = tmpl;
    const SoakAssets assets(o.shipped, folder, o.shortSongs, o.seed);
    // The constructor reports failure through an empty Root, so this test has to come before
    // anything uses the assets.
    if (assets.Root().empty()) {
        std::cerr << "soak: " << assets.Error() << "\n";
        return 2;
    }
    const fs::path storeFile = folder / "data" / "progress.db";

    LogTally logged;
    Log::SetEcho(false);
    // The listener holds `logged` by reference and is taken off again before the summary, once
    // both runs are over.
    Log::SetListener([&logged](LogLevel level, const std::string& line) { logged.Add(level, line); });

    const auto wallStart = std::chrono::steady_clock::now();
    auto wall = [&wallStart] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(); };
    // Empty until the first memory line; a soak that fails earlier shows "-" in the summary.
    std::optional<double> rssFirst, rssLast;
    int firstAt = 0;
    std::string failure;
    StoreSnapshot lastSnapshot;
    Tally tally;
    bool hasShop = false;

    std::cout << "soak: " << o.games << " games, seed " << o.seed << ", store " << storeFile.string() << ", "
              << assets.Levels() << " levels (" << o.shortSongs << " short songs between the shipped ones)" << std::endl;
    {
        // The block around this closes the store before the file is opened again below. `run` is
        // declared after `store` and so is destroyed first, while its pointer to the store is
        // still good.
        auto store = std::make_unique<SqliteStore>(storeFile);
        GameRun run(*store, assets, o);
        Player& player = *run.player;
        if (o.trace) player.SetTrace(&std::cerr);
        std::string error;
        // `failure` carries the outcome from here on: while it is empty the soak goes on, and at
        // the end it alone decides between "ok" and "FAILED" and sets the exit status.
        if (!player.ReachMenu(error)) failure = error;
        // Made after the run, because Themes() reads the game that the run has built.
        StoreAudit audit(assets.Levels(), Themes(), GameStoreKeys());
        // TakeGoldSpent clears its flag, so a purchase excuses a fall of gold in one check only.
        // The snapshot is kept outside the block for the memory lines and for the comparison with
        // the reopened file.
        auto check = [&](const std::optional<GameResult>& game, const char* when) {
            lastSnapshot = store->All();
            const auto faults = audit.Check(lastSnapshot, game, player.TakeGoldSpent());
            if (faults.empty()) return true;
            failure = "store inconsistent " + std::string(when) + " of game " + std::to_string(player.Counts().games) + ":";
            for (const auto& f : faults) failure += "\n  " + f;
            return false;
        };
        if (failure.empty() && check(std::nullopt, "at the menu before the first")) {
            // The audit allows no rise in gems, so without the Accept that follows the next check
            // would report this grant as a fault.
            store->SetInt("KEY_GEM", o.gems);
            audit.Accept(store->All());
        }
        hasShop = player.HasShop();
        std::cout << (hasShop ? "soak: the shop page has buttons: purchases included"
                              : "soak: the shop page has nothing to press in this build: shop visits only, purchases skipped")
                  << std::endl;

        int lastShuffle = 0;
        for (int attempts = 0; failure.empty() && player.Counts().games < o.games; ++attempts) {
            // Going back from the mode choice adds no game, so the loop could otherwise run on
            // without end. With 1000 games it gives up at the 3001st repeat.
            if (attempts > 3 * o.games) {
                failure = "the player kept leaving the mode choice without playing";
                break;
            }
            const int played = player.Counts().games;
            // Whole division gives a new number every 50 games: 49 gives 0, 50 gives 1.
            // Remembering the last number keeps a repeated attempt at the same count from
            // shuffling again.
            if (played / 50 != lastShuffle) {
                lastShuffle = played / 50;
                player.ShuffleAds();
            }
            std::optional<GameResult> game;
            if (!player.PlayOne(game, error)) {
                failure = "game " + std::to_string(played + 1) + ": " + error;
                break;
            }
            // The player went back from the mode choice, so there are no results to check or to
            // leave; the next pass starts from where the player stands.
            if (!game) continue;
            // Checked here while the results are up, so the stored bests can be held against this
            // very game. The second check, after LeaveResults, passes no game and therefore allows
            // no gem to be spent there.
            if (!check(game, "at the results")) break;
            if (!player.LeaveResults(error)) {
                failure = "game " + std::to_string(played + 1) + ": " + error;
                break;
            }
            if (!check(std::nullopt, "after the results")) break;
            const int n = player.Counts().games;
            // The last game gets a line even off the interval: 250 games with an interval of 100
            // report at 100, 200 and 250. The first line comes after some play, so the memory
            // taken at start-up is already part of the first figure.
            if (n % o.every == 0 || n == o.games) {
                const double rss = ResidentMb();
                if (!rssFirst) {
                    rssFirst = rss;
                    firstAt = n;
                }
                rssLast = rss;
                std::cout << "soak: game " << n << ": resident " << Mb(rss) << ", heap in use " << Mb(HeapMb())
                          << ", audio events kept " << run.audio.Events().size() << ", store " << lastSnapshot.size()
                          << " keys, gold " << lastSnapshot["KEY_GOLD"] << ", gems " << lastSnapshot["KEY_GEM"] << ", "
                          << static_cast<long>(Time::time()) << " s of game time, " << static_cast<long>(wall()) << " s"
                          << std::endl;
            }
        }
        // Copied out because the player ends with this block and the summary needs the counts
        // after it.
        tally = player.Counts();
    }

    // The store file as the next start finds it: the same values, and a game that starts on it.
    if (failure.empty()) {
        auto reopened = std::make_unique<SqliteStore>(storeFile);
        // Both tests come before a game is started on the file, since a start may write to it.
        if (!reopened->MovedAside().empty()) failure = "the store file was set aside as damaged when opened again";
        else if (reopened->All() != lastSnapshot) failure = "the store file opened again does not hold what the game last read";
        if (failure.empty()) {
            // Same seed and assets as the soak; what differs is a store that already holds
            // progress.
            GameRun again(*reopened, assets, o);
            std::string error;
            if (!again.player->ReachMenu(error)) {
                failure = "the next start on the soaked store: " + error;
            } else {
                StoreAudit audit(assets.Levels(), Themes(), GameStoreKeys());
                // With the soaked values as the baseline, the check below shows what the start
                // alone changed: no best result, unlocked level or owned theme may be lost, and
                // neither gold nor gems may fall.
                audit.Accept(lastSnapshot);
                if (const auto faults = audit.Check(reopened->All(), std::nullopt, false); !faults.empty())
                    failure = "the next start on the soaked store changed it wrongly: " + faults.front();
            }
        }
    }
    Log::SetListener({});
    Log::SetEcho(true);

    // Logged errors are reported but do not fail the soak; `failure` is left as it is.
    if (logged.errors > 0) {
        std::cout << "soak: the game logged " << logged.errors << " error lines, among them:" << std::endl;
        for (const auto& [line, count] : logged.distinctErrors) std::cout << "  " << count << " x " << line << std::endl;
    }
    const Tally& t = tally;
    std::cout << "soak: " << (failure.empty() ? "ok" : "FAILED") << ": " << t.games << " games (" << t.won << " won, " << t.lost
              << " lost; " << t.original << " Original, " << t.challenge << " Challenge; " << t.shortSongs << " short, "
              << t.shippedSongs << " shipped), continues " << t.continuesByGem << " by gem (" << t.gemRefused << " refused), "
              << t.continuesByAd << " by ad, " << t.offersDeclined << " offers declined, " << t.replays << " replays, " << t.homes
              << " Home, " << t.modeBacks << " back from the mode choice, " << t.favouritesRow + t.favouritesResults
              << " favourites, " << t.unlockAds << " levels unlocked by ad, " << t.x2GoldAds << " double gold, " << t.giftAds
              << " gold gifts, " << t.adsNotShown << " ads not filled, " << t.adsClosedEarly << " closed early (" << t.paidThoughClosedEarly
              << " of them paid all the same), " << t.interstitials
              << " interstitials, " << t.rateLater + t.rateNow << " rate prompts, " << t.shopVisits << " shop visits, "
              << (hasShop ? std::to_string(t.purchases) + " purchases" : std::string("purchases skipped (no shop)"))
              << "; resident " << (rssFirst ? Mb(*rssFirst) : std::string("-")) << " at game " << firstAt << ", "
              << (rssLast ? Mb(*rssLast) : std::string("-")) << " at game " << t.games << "; " << logged.errors
              << " error and " << logged.warnings << " warning lines logged; " << static_cast<long>(wall()) << " s" << std::endl;
    if (!failure.empty()) {
        // A failed soak keeps its folder whether or not --keep was given, so the store can be
        // looked into.
        std::cout << "soak: " << failure << "\nsoak: the store and assets are kept in " << folder.string() << std::endl;
        return 1;
    }
    // The assets folder holds links to the shipped pictures, sounds and charts. remove_all deletes
    // the links and does not follow them, so the shipped files stay. Its errors go into `ec` and
    // do not change the exit status.
    std::error_code ec;
    if (o.keep) std::cout << "soak: kept " << folder.string() << std::endl;
    else fs::remove_all(folder, ec);
    return 0;
}
