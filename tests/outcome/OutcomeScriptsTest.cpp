// The outcome automation scripts (tests/scripts/outcome_*.txt) run through the script runner on the fixture songs,
// as `keyfall --headless --assets tests/fixtures/outcome/assets --script FILE` runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "outcome/OutcomeFixture.h"
#include "platform/Random.h"
#include "platform/Script.h"

namespace kf {
namespace {

// Runs automation scripts against a whole game and checks what they print. RunScript builds the
// game, feeds a script file to the runner and parses each non-empty output line as JSON, in the
// order of printing. The tests read these lines by index, so their numbers depend on the order of
// the printing commands in the script. Named, TextOf, Clips and GoldAfterPlus pull single values
// out of the parsed dumps and logs.
struct ScriptRun {
    int status = -1;
    std::vector<Json> lines;
};

ScriptRun RunScript(const std::string& name) {
    // Seeding comes before the game is built, so draws made while it starts also repeat from run
    // to run.
    Random::Seed(1);   // the binary's default seed
    test::OutcomeGame g({}, RuntimePlatform::Desktop, test::Opening::Menu);
    ScriptHooks hooks;
    // One step of the script is one game frame. The hook holds the game by reference, so it must
    // not outlive this function.
    hooks.stepFrame = [&g] { g.Frames(1); };
    g.session.AddTo(hooks);
    std::ostringstream out, err;
    ScriptRun run;
    {
        // The inner block ends the runner and closes the file before the output streams are read.
        ScriptRunner runner(g.E(), hooks, out, err);
        std::ifstream file(std::string(KF_SOURCE_DIR) + "/tests/scripts/" + name + ".txt");
        // An ASSERT cannot be used in a function that returns a value, so a missing file is
        // recorded as a failure and the run goes on.
        EXPECT_TRUE(file.good()) << name;
        run.status = runner.Run(file, name);
    }
    EXPECT_EQ(err.str(), "");
    std::istringstream in(out.str());
    // The parser is told not to throw. A line that is not JSON becomes a discarded value but still
    // counts, so the indices of later lines do not shift.
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) run.lines.push_back(Json::parse(l, nullptr, false));
    return run;
}

// The first object named `name` in a dump, depth first.
const Json* Named(const Json& dump, const std::string& name) {
    // The result points into the caller's dump and is valid only as long as that dump. An object
    // is tested before its children, so an outer match wins over an inner one.
    if (dump.value("name", "") == name) return &dump;
    if (dump.contains("children"))
        for (const auto& c : dump["children"])
            if (const Json* hit = Named(c, name)) return hit;
    return nullptr;
}

std::string TextOf(const Json& dump, const std::string& name) {
    const Json* o = Named(dump, name);
    // The marker for a missing object differs from the empty string for one without text, so a
    // failed comparison shows which case it was.
    return o ? o->value("text", "") : "<missing " + name + ">";
}

int Clips(const Json& log, const std::string& clip) {
    int n = 0;
    for (const auto& s : log["sounds"]) n += s["clip"] == clip;
    return n;
}

int GoldAfterPlus(const std::string& text) {
    const auto plus = text.find('+');
    // Searching for the plus skips the digit in the sprite tag: "<sprite=0> +43" gives 43. Text
    // without a plus gives -1, which no real amount equals.
    return plus == std::string::npos ? -1 : std::stoi(text.substr(plus + 1));
}

TEST(OutcomeScripts, AutoplayWinsLevelZeroCollectsRainGoldAndStoresTheResult) {
    ScriptRun run = RunScript("outcome_win_rain_results");
    ASSERT_EQ(run.status, 0);
    // The lines are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(run.lines.size(), 5u);
    const Json& rain = run.lines[0];
    EXPECT_EQ(rain["active"], true) << "the rain is falling";
    EXPECT_EQ(rain["alpha"], 1.0);
    const int midRain = GoldAfterPlus(run.lines[1].value("text", ""));
    EXPECT_GT(midRain, 0) << "the bot collects gold notes: " << run.lines[1].dump();

    const Json& results = run.lines[2];
    EXPECT_EQ(results["active"], true);
    EXPECT_EQ(TextOf(results, "txtNameSong"), "Short Win");
    EXPECT_EQ(TextOf(results, "txtScore_EG"), "150") << "30 tiles of 5 points";
    EXPECT_EQ(TextOf(results, "txtHightScore"), "Highest Score | 0") << "the best before this game";
    const int gold = GoldAfterPlus(TextOf(results, "txtGoldPlus"));
    // The count was taken in mid-rain and may still grow, so it gives just a lower bound. The
    // exact total is tied down by the doubled offer and by the number of coin sounds.
    EXPECT_GE(gold, 1 + 30 + midRain) << "score, stars and the rain's gold";
    EXPECT_EQ(TextOf(results, "txtGoldx2"), "Get Free <color=red>" + std::to_string(2 * gold) + " <sprite=0>");
    for (const char* star : {"Star0", "Star1", "Star2"}) EXPECT_EQ((*Named(results, star))["alpha"], 1.0) << star;

    const Json& store = run.lines[3];
    EXPECT_EQ(store["KEY_LEVEL_HIGHTSCORE0"], 150);
    EXPECT_EQ(store["KEY_LEVEL_STAR0"], 3);
    EXPECT_FALSE(store.contains("KEY_GOLD")) << "the gold of a game is only paid by the double-gold offer";

    const Json& log = run.lines[4];
    EXPECT_EQ(Clips(log, "sfx/Fail"), 0);
    // Taking away the 31 for score and stars leaves the rain's share; a total of 40 would need
    // nine coin sounds.
    EXPECT_EQ(Clips(log, "sfx/NodeCoin"), gold - 31) << "one coin sound per collected note";
    EXPECT_EQ(Clips(log, "sfx/EndGame"), 1);
}

TEST(OutcomeScripts, AMissClosedOfferReachesTheResults) {
    ScriptRun run = RunScript("outcome_miss_close_results");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 5u);
    const Json& offer = run.lines[0];
    EXPECT_EQ(offer["active"], true);
    EXPECT_EQ(TextOf(offer, "txtScoreLater"), "+150 <color=black><size=23>Points left!");
    // No star yet: the first one flashes (its alpha is somewhere in its yo-yo), the others are hidden.
    EXPECT_EQ((*Named(offer, "Star1"))["alpha"], 0.0);
    EXPECT_EQ((*Named(offer, "Star2"))["alpha"], 0.0);

    EXPECT_EQ(run.lines[1]["active"], true) << "the results follow on the next frame";
    const Json& results = run.lines[2];
    // The miss comes before any points, so score and gold are both 0, which also keeps the
    // double-gold offer hidden.
    EXPECT_EQ(TextOf(results, "txtScore_EG"), "0");
    EXPECT_EQ(TextOf(results, "txtGoldPlus"), "<sprite=0> +0");
    EXPECT_EQ((*Named(results, "X2Gold"))["active"], false) << "no gold, no offer";
    EXPECT_EQ((*Named(results, "PanelActive"))["active"], false) << "the menu slid in";
    EXPECT_FALSE(run.lines[3].contains("KEY_LEVEL_STAR0")) << "nothing better than the stored nothing";
    EXPECT_EQ(Clips(run.lines[4], "sfx/Fail"), 1);
    EXPECT_EQ(Clips(run.lines[4], "sfx/EndGame"), 1);
}

}  // namespace
}  // namespace kf
