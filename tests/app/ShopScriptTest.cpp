// The theme shop end to end through the keyfall binary: a purchase with exactly the price, an unlock by a rewarded
// ad watched to its end, and the next game's tiles in the theme last obtained.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/BinaryScript.h"

namespace kf::test {
namespace {

bool Active(const Json& dump, const std::string& name) {
    const Json* o = FindInDump(dump, name);
    return o && o->value("active", false);
}

// Every sprite shown in a dump's subtree (a second tile that is not in use takes the theme when it is).
void Sprites(const Json& dump, std::vector<std::string>& out) {
    if (!dump.value("active", false)) return;
    if (dump.contains("sprite")) out.push_back(dump["sprite"].get<std::string>());
    if (dump.contains("children"))
        for (const auto& c : dump["children"]) Sprites(c, out);
}

TEST(ShopScript, ABoughtThemeAndAnAdUnlockedThemeAreInUseAtOnceAndTheNextGameTakesTheLast) {
    const BinaryScriptRun run = RunShippedScript("shop_buy_and_unlock");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 7u);
    const Json& opened = run.lines[0];
    EXPECT_TRUE(Active(opened, "Inuse")) << "the shop opens on the theme in use";
    EXPECT_EQ((*FindInDump(opened, "imgPreview"))["sprite"], "theme0/preview");

    const Json& bought = run.lines[1];
    EXPECT_TRUE(Active(bought, "Inuse"));
    EXPECT_FALSE(Active(bought, "ButtonGold"));
    EXPECT_EQ((*FindInDump(bought, "imgPreview"))["sprite"], "theme1/preview");
    const Json& afterPurchase = run.lines[2];
    EXPECT_EQ(afterPurchase.value("KEY_GOLD", -1), 0) << "exactly the price leaves nothing";
    EXPECT_EQ(afterPurchase.value("KEY_ITEM1", 0), 1);
    EXPECT_EQ(afterPurchase.value("KEY_ITEM_SELECTED", -1), 1);

    const Json& unlocked = run.lines[3];
    EXPECT_TRUE(Active(unlocked, "Inuse"));
    EXPECT_FALSE(Active(unlocked, "ButtonAds"));
    const Json& afterAd = run.lines[4];
    EXPECT_EQ(afterAd.value("KEY_ITEM2", 0), 1);
    EXPECT_EQ(afterAd.value("KEY_ITEM_SELECTED", -1), 2);
    EXPECT_EQ(CountAdEvents(run.lines[5], "earned", "rewarded"), 1);

    std::vector<std::string> tiles;
    Sprites(run.lines[6], tiles);
    ASSERT_FALSE(tiles.empty());
    for (const auto& s : tiles) EXPECT_EQ(s.rfind("theme2/", 0), 0u) << s;
}

}  // namespace
}  // namespace kf::test
