// The theme shop in the real game on the headless backend: its first opening, choices, the four action states, use,
// purchase against the gold counter, the unlock by reward 2, the coming-soon item, and the next game's tiles.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>
#include <string>

#include "gameplay/InfoNode.h"
#include "gameplay/SpawnNode.h"
#include "menu/InfoItem.h"
#include "menu/MenuFixture.h"
#include "menu/ShopManager.h"
#include "outcome/CurencyManager.h"

namespace kf::test {
namespace {

// Counts the activations of the object it sits on.
struct Activations : Component {
    int count = 0;
    // Runs each time the object goes from off to on, so the count tells a real switch from a call
    // that leaves an active object active.
    void OnEnable() override { ++count; }
};

// A scenario whose shop page is already open when the test body starts. An external store is
// passed on as a plain pointer, so the caller keeps it alive for as long as the scenario.
struct Shop : MenuScenario {
    explicit Shop(const std::map<std::string, int>& store = {}, ProgressStore* externalStore = nullptr)
        : MenuScenario(store, externalStore) {
        Click("ButtonMenuBottom1");
        Frames(2);
        // Taken only after the page has been opened and two frames have run; the helpers below go
        // through this pointer without a null check.
        shop = ShopManager::instance;
    }
    // The action objects that are on, as one word each: I(n use), U(se), A(d), G(old).
    std::string State() {
        // The letters come in a fixed order, so comparing with a single one such as "G" also
        // proves that the other three objects are off.
        std::string s;
        if (shop->Inuse->activeSelf()) s += "I";
        if (shop->ButtonUse->activeSelf()) s += "U";
        if (shop->ButtonAds->activeSelf()) s += "A";
        if (shop->ButtonGold->activeSelf()) s += "G";
        return s;
    }
    // Finds the object by its scene name, so the id must belong to an item of the scene, the
    // coming-soon one included.
    InfoItem* Item(int id) { return E().Find("Item" + std::to_string(id))->GetComponent<InfoItem>(); }
    void Tap(int id) { Click("Item" + std::to_string(id)); }
    bool Framed(int id) { return Item(id)->FrameChoose->activeSelf(); }
    std::string Preview() { return shop->imgPreview->sprite.Name(); }
    int Stored(const std::string& key) { return E().store.GetInt(key); }
    // The initializer runs before the constructor's body, so the instance stored there is kept.
    ShopManager* shop = nullptr;
};

TEST(ThemeShop, TheFirstOpeningChoosesAndMarksTheThemeInUse) {
    // Theme 0 is owned in both rounds; the round with 3 shows that the stored selection decides,
    // not the first item or the first owned one.
    for (int inUse : {0, 3}) {
        SCOPED_TRACE(inUse);
        std::map<std::string, int> store{{"KEY_ITEM0", 1}, {"KEY_ITEM_SELECTED", inUse}};
        store["KEY_ITEM" + std::to_string(inUse)] = 1;
        Shop g(store);
        // Nothing has been tapped yet: the choice, preview, mark, scale and frame all come from
        // opening the page.
        EXPECT_EQ(g.shop->itemChoose, g.Item(inUse));
        EXPECT_EQ(g.Preview(), "theme" + std::to_string(inUse) + "/preview");
        EXPECT_EQ(g.State(), "I");
        EXPECT_FLOAT_EQ(g.Item(inUse)->gameObject->localScale.x, 1.2f);
        EXPECT_TRUE(g.Framed(inUse));
        for (int other : {0, 1, 2, 3, 4, 5}) {
            if (other == inUse) continue;
            EXPECT_FLOAT_EQ(g.Item(other)->gameObject->localScale.x, 1.f) << other;
            EXPECT_FALSE(g.Framed(other)) << other;
        }
    }
}

TEST(ThemeShop, TappingTheChosenItemAgainOnlyClicks) {
    Shop g;
    g.Tap(1);
    const std::string price = g.shop->txtPriceGold->text();
    // Reading the sounds also empties the list, so the next reading holds those of the second tap
    // alone.
    g.Sounds();
    g.Tap(1);
    EXPECT_EQ(g.Sounds(), std::vector<std::string>{"sfx/ClickItem"});
    EXPECT_EQ(g.State(), "G");
    EXPECT_EQ(g.Preview(), "theme1/preview");
    EXPECT_TRUE(g.Framed(1));
    EXPECT_FALSE(g.Framed(0));
    EXPECT_EQ(g.shop->txtPriceGold->text(), price);
}

TEST(ThemeShop, EachItemOffersTheActionOfItsState) {
    struct Case {
        int id;
        const char* state;
        const char* price;
    };
    // Theme 3 is owned, 1 costs 300, 2, 4 and 5 (types 1, 0 and 3) are unlocked by an ad.
    Shop g({{"KEY_ITEM0", 1}, {"KEY_ITEM3", 1}, {"KEY_ITEM_SELECTED", 0}});
    // Theme 0 is chosen at the opening and comes last here, so every tap moves the choice and has
    // an earlier frame to remove.
    for (Case c : {Case{1, "G", "<sprite=0> 300"}, Case{2, "A", nullptr}, Case{3, "U", nullptr}, Case{4, "A", nullptr},
                   Case{5, "A", nullptr}, Case{0, "I", nullptr}}) {
        SCOPED_TRACE(c.id);
        g.Tap(c.id);
        EXPECT_EQ(g.State(), c.state);
        if (c.price) {
            EXPECT_EQ(g.shop->txtPriceGold->text(), c.price);
        }
        EXPECT_TRUE(g.Framed(c.id));
        EXPECT_FLOAT_EQ(g.Item(c.id)->gameObject->localScale.x, 1.2f);
        int framed = 0;
        // Each bool adds 0 or 1, so a frame left behind on the previous item would make the sum 2.
        for (int id : {0, 1, 2, 3, 4, 5}) framed += g.Framed(id);
        EXPECT_EQ(framed, 1) << "only the chosen item is framed";
    }
    // Three different types all gave "A" above, so the ad button does not hang on one particular
    // type value.
    EXPECT_EQ(g.Item(2)->type, 1);
    EXPECT_EQ(g.Item(4)->type, 0);
    EXPECT_EQ(g.Item(5)->type, 3);
}

TEST(ThemeShop, AnActionObjectIsSwitchedOnlyWhenItsStateChanges) {
    // Themes 1 and 3 both cost gold: going from one to the other leaves the gold button as it is.
    Shop g;
    // Theme 0 is in use, so the gold button is still off here and its counter needs no reset.
    auto* gold = g.shop->ButtonGold->AddComponent<Activations>();
    auto* inuse = g.shop->Inuse->AddComponent<Activations>();
    inuse->count = 0;   // added to the mark while it is shown
    g.Tap(1);
    g.Tap(3);
    // The tap on 1 switches the button on and the tap on 3 leaves it on. Switching everything off
    // and on again for each choice would give 2.
    EXPECT_EQ(gold->count, 1);
    // The label and the price must still follow the choice, from 300 to 600, although the button
    // itself is not switched.
    EXPECT_EQ(g.shop->txtPriceGold->text(), "<sprite=0> 600");
    EXPECT_EQ(g.shop->price, 600);
    g.Tap(0);
    g.Tap(0);
    // The first tap on 0 brings the mark back, which counts 1; the second finds it shown already
    // and adds nothing.
    EXPECT_EQ(inuse->count, 1);
}

TEST(ThemeShop, AnOwnedThemePutInUseDressesTheNextGamesTiles) {
    // Theme 4 is normally unlocked by an ad; owning it in the store is what turns its action into
    // "U".
    Shop g({{"KEY_ITEM0", 1}, {"KEY_ITEM4", 1}, {"KEY_ITEM_SELECTED", 0}});
    g.Tap(4);
    ASSERT_EQ(g.State(), "U");
    g.Sounds();
    g.Click("ButtonUse");
    EXPECT_EQ(g.Sounds(), std::vector<std::string>{"sfx/ClickPlay"});
    EXPECT_EQ(g.State(), "I");
    EXPECT_EQ(g.Stored("KEY_ITEM_SELECTED"), 4);
    // Leaving the theme and coming back shows that the mark is worked out anew from the selection
    // at each choice.
    g.Tap(0);
    EXPECT_EQ(g.State(), "U") << "theme 0 is owned, no longer in use";
    g.Tap(4);
    EXPECT_EQ(g.State(), "I");

    g.Click("ButtonMenuBottom0");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 2));
    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    // With an empty pool the loop below would pass without checking a single tile.
    ASSERT_FALSE(SpawnNode::instance->lstNotesPool.empty());
    for (InfoNode* tile : SpawnNode::instance->lstNotesPool) {
        EXPECT_EQ(tile->imgNote->sprite.Name(), "theme4/tile");
        EXPECT_EQ(tile->imgNoteLong->sprite.Name(), "theme4/long");
        EXPECT_EQ(tile->imgNoteTap->sprite.Name(), "theme4/hold");
    }
}

TEST(ThemeShop, APurchaseWithExactlyThePriceLeavesNothingAndPutsTheThemeInUse) {
    Shop g;
    // Written after the shop has opened, so the purchase has to work with the stored gold and not
    // with a balance kept from the opening.
    g.E().store.SetInt("KEY_GOLD", 300);
    g.Tap(1);
    g.Sounds();
    g.Click("ButtonGold");
    // 300 - 300 = 0: gold equal to the price is enough, and the refusal starts one below it.
    EXPECT_EQ(g.Stored("KEY_GOLD"), 0);
    EXPECT_EQ(g.Stored("KEY_ITEM1"), 1);
    EXPECT_EQ(g.Stored("KEY_ITEM_SELECTED"), 1) << "in use at once, without the use button";
    EXPECT_EQ(g.State(), "I");
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/Unlock"), 1);
    // The stored gold is already 0 at this point; only the label takes time to run down to it.
    g.Seconds(0.55);
    EXPECT_EQ(CurencyManager::instance->txtGold->text(), "0") << "the gold label has counted down";
}

// A store that keeps what each commit carried: a write outside a batch is a commit of its own, a batch one commit.
struct CommitLog final : ProgressStore {
    MemoryStore values;
    std::vector<std::set<std::string>> commits;
    // Keys written in the batch now running. Being a set, it names a key once however often the
    // batch writes it.
    std::set<std::string> open;
    int32_t GetInt(std::string_view key) override { return values.GetInt(key); }
    void SetInt(std::string_view key, int32_t value) override {
        // The value is stored at once even inside a batch, so later reads see it; only the entry
        // in the log waits for the end of the batch.
        values.SetInt(key, value);
        if (InBatch()) open.insert(std::string(key));
        else commits.push_back({std::string(key)});
    }
    void DeleteAll() override { values.DeleteAll(); }
    std::map<std::string, int32_t> All() override { return values.All(); }

protected:
    // Drops keys left over from the batch before, which stay in the set when that batch ended
    // without a commit.
    void BeginBatch() override { open.clear(); }
    void EndBatch(bool commit) override {
        // A batch that wrote nothing leaves no entry. An abandoned one is not logged either,
        // though its values stay in the store.
        if (commit && !open.empty()) commits.push_back(open);
    }
};

// A game killed in the middle of a purchase keeps the theme and the gold it cost together, or neither.
TEST(ThemeShop, APurchaseIsOneCommitOfTheThemeAndTheGold) {
    // Declared before the game, so it is destroyed after it and the game never holds a dangling
    // store.
    CommitLog store;
    Shop g({}, &store);
    store.SetInt("KEY_GOLD", 650);
    g.Tap(3);
    // Setting the gold was a commit of its own; clearing the log leaves only what the purchase
    // writes.
    store.commits.clear();
    g.Click("ButtonGold");
    // The whole list is compared, so a second commit before or after the batch fails as surely as
    // a missing key.
    EXPECT_EQ(store.commits, (std::vector<std::set<std::string>>{{"KEY_GOLD", "KEY_ITEM3", "KEY_ITEM_SELECTED"}}));
    EXPECT_EQ(g.Stored("KEY_GOLD"), 50);
    EXPECT_EQ(g.Stored("KEY_ITEM_SELECTED"), 3);
}

TEST(ThemeShop, OneGoldShortPlaysTheRefusalAndChangesNothing) {
    Shop g;
    // Theme 3 costs 600, so 599 is the largest amount that must be refused.
    g.E().store.SetInt("KEY_GOLD", 599);
    g.Tap(3);
    g.Sounds();
    g.Click("ButtonGold");
    EXPECT_EQ(g.Sounds(), std::vector<std::string>{"sfx/NotCur"});
    EXPECT_EQ(g.Stored("KEY_GOLD"), 599);
    EXPECT_EQ(g.Stored("KEY_ITEM3"), 0);
    EXPECT_EQ(g.Stored("KEY_ITEM_SELECTED"), 0);
    EXPECT_EQ(g.State(), "G");
}

TEST(ThemeShop, TheAdRewardUnlocksWhateverItemIsChosenWhenItArrives) {
    Shop g;
    g.Tap(2);
    ASSERT_EQ(g.State(), "A");
    // The choice moves from 2 to 5 before the reward. UnlockItem takes no item, so it is the
    // choice at that moment that gets unlocked.
    g.Tap(5);
    // The ad controller pays reward 2 through this handler on the frame after the ad paid out.
    g.shop->UnlockItem();
    EXPECT_EQ(g.Stored("KEY_ITEM5"), 1);
    EXPECT_EQ(g.Stored("KEY_ITEM2"), 0);
    EXPECT_EQ(g.Stored("KEY_ITEM_SELECTED"), 5);
    EXPECT_EQ(g.State(), "I");
}

TEST(ThemeShop, ARewardedAdWatchedToItsEndUnlocksTheChosenTheme) {
    // The assets come first so that they outlive the game that runs on their folder.
    MenuAssets assets(MenuCatalogue());
    GameOnAssets g(assets.root, RuntimePlatform::Android, {}, Opening::Boot, "fill=1,latency=0.1,watch=1");
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 10)) << "the start-up's app-open ad";
    g.Click("AdClose");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonMenuBottom1", 5));
    g.Click("ButtonMenuBottom1");
    g.Click("Item4");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonAds", 2));
    g.Seconds(0.5);   // the rewarded ad loads
    g.Click("ButtonAds");
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3));
    // Keeps the ad open a little longer than the one second set by watch=1, so that closing it
    // counts as watched to the end.
    g.Seconds(1.1);
    g.Click("AdClose");
    // Closing the ad does not unlock the theme by itself; the reward reaches the shop on a later
    // frame.
    g.Frames(2);
    EXPECT_EQ(g.E().store.GetInt("KEY_ITEM4"), 1);
    EXPECT_EQ(g.E().store.GetInt("KEY_ITEM_SELECTED"), 4);
    EXPECT_TRUE(ShopManager::instance->Inuse->activeSelf());
    EXPECT_FALSE(ShopManager::instance->ButtonAds->activeSelf());
}

TEST(ThemeShop, TheComingSoonItemOnlyFlashesItsLabel) {
    Shop g;
    g.Tap(2);
    GameObject* soon = g.shop->ComingSoon;
    // The label is hidden by its scale and not by switching it off, so the checks read the scale.
    EXPECT_FLOAT_EQ(soon->localScale.x, 0.f);
    g.Sounds();
    g.Tap(InfoItem::kComingSoon);   // the press and release take two frames: the label is up at once
    EXPECT_EQ(g.Sounds(), std::vector<std::string>{"sfx/ClickItem"});
    EXPECT_EQ(g.shop->itemChoose, g.Item(2));
    EXPECT_EQ(g.Preview(), "theme2/preview");
    EXPECT_TRUE(g.Framed(2));
    EXPECT_FALSE(g.Item(InfoItem::kComingSoon)->FrameChoose->activeSelf());
    EXPECT_FLOAT_EQ(g.Item(InfoItem::kComingSoon)->gameObject->localScale.x, 1.f);
    EXPECT_EQ(g.State(), "A");
    // Three frames at 60 a second are the 0.05 s of the pop.
    g.Frames(3);
    EXPECT_FLOAT_EQ(soon->localScale.x, 1.f) << "popped in 0.05 s";
    g.Seconds(0.55);
    EXPECT_FLOAT_EQ(soon->localScale.x, 1.f) << "held for 0.6 s";
    // The pop and the hold end 0.65 s after the start. The check above falls at about 0.6 s and
    // the next at about 0.7 s, when the label is already shrinking.
    g.Seconds(0.1);
    EXPECT_LT(soon->localScale.x, 1.f);
    // Tapped during the flash: it pops again from 0.
    g.Item(InfoItem::kComingSoon)->ButtonItem_Click();
    // The handler is called directly because a tap takes two frames, and by then the scale would
    // have left 0.
    EXPECT_FLOAT_EQ(soon->localScale.x, 0.f);
    g.Seconds(0.05);
    EXPECT_FLOAT_EQ(soon->localScale.x, 1.f);
    // Covers the 0.6 s hold and leaves 0.15 s for the label to shrink away.
    g.Seconds(0.75);
    EXPECT_FLOAT_EQ(soon->localScale.x, 0.f);
}

}  // namespace
}  // namespace kf::test
