// A whole session through the automation script on the real game and the shipped catalogue, from the start-up to
// the menu after a won game. The results' doubled gold is a rewarded ad: here a stand-in for the ad controller pays
// it on the next frame, as the controller does once the ad network reports the reward.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "outcome/SceneEndGame.h"
#include "platform/Json.h"
#include "platform/Script.h"
#include "support/GameFixture.h"
#include "support/ScriptFile.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// The rows a dump of the level list shows, in entry order: each active row's labels by name.
std::vector<std::map<std::string, std::string>> DumpedRows(const Json& list) {
    std::vector<std::pair<int, std::map<std::string, std::string>>> rows;
    for (const auto& row : list.value("children", Json::array())) {
        if (row.value("active", false) != true) continue;
        std::map<std::string, std::string> labels;
        std::vector<const Json*> todo{&row};
        while (!todo.empty()) {
            const Json* o = todo.back();
            todo.pop_back();
            if (o->contains("text")) labels[o->value("name", "")] = (*o)["text"].get<std::string>();
            if (o->contains("children"))
                for (const auto& c : (*o)["children"]) todo.push_back(&c);
        }
        rows.emplace_back(std::stoi(row.value("name", "-1")), std::move(labels));
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::map<std::string, std::string>> out;
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
}

TEST(MenuSession, FromTheHotTabToTheResultsAndBackShowsTheNewBestStarsAndTheGold) {
    test::TestEngine t;
    t->input.platform = RuntimePlatform::Android;
    AppOptions options;
    options.product = test::TestProduct();   // the script sets the ad network itself
    GameSession session = BuildGame(*t, options);
    ScriptHooks hooks;
    hooks.stepFrame = [&t] { t.Frames(1); };
    session.AddTo(hooks);
    std::ostringstream out, err;
    ScriptRunner runner(*t, hooks, out, err);

    const std::vector<Json> lines = test::RunScriptFile(runner, out, "menu_session.txt");
    ASSERT_EQ(lines.size(), 6u);

    // The Hot page of the shipped catalogue: exactly its levels priced below 100, in catalogue order.
    std::ifstream cat(std::string(KF_ASSETS_DIR) + "/catalogue.json");
    const Json catalogue = Json::parse(cat);
    std::vector<std::string> hot;
    int firstHotId = 0;   // the catalogue's id of the page's first level (its index + 1)
    for (const auto& l : catalogue["Level"])
        if (l["price"].get<int>() < 100) {
            if (hot.empty()) firstHotId = l["id"].get<int>();
            hot.push_back(l["name"].get<std::string>());
        }
    const auto page = DumpedRows(lines[0]);
    ASSERT_FALSE(page.empty());
    for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].at("NAMESONG"), hot.at(i)) << "row " << i;
    const std::string first = hot.front();
    EXPECT_EQ(lines[1]["text"], std::to_string(firstHotId) + ". " + first) << "the mode choice shows that row's level";

    const std::string earnedText = lines[2]["text"].get<std::string>();   // "<sprite=0> +N"
    const int earned = std::stoi(earnedText.substr(earnedText.find('+') + 1));
    EXPECT_GT(earned, 0);
    const auto back = DumpedRows(lines[3]);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back[0].at("NAMESONG"), first) << "the menu comes back on the Hot page";
    EXPECT_EQ(back[0].at("BESTSTAR"), "<sprite=3>") << "the row shows the three stars just won";
    const Json& store = lines[5];
    EXPECT_EQ(store.value("KEY_LEVEL_STAR" + std::to_string(firstHotId - 1), -1), 3);
    EXPECT_EQ(store.value("KEY_GOLD", 0), 2 * earned) << "the results' gold, doubled";
    EXPECT_EQ(lines[4]["text"], std::to_string(2 * earned)) << "the menu's gold label shows the gold earned";
}

}  // namespace
}  // namespace kf
