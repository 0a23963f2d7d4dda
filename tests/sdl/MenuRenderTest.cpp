// The menu over the shipped catalogue in a 450 x 800 window (SDL's offscreen driver, software renderer): every text
// of every row fits its box wherever the list is scrolled, as do the panel's and the tabs' texts; and a screenshot of
// each top tab, kept in a temporary folder for a person to look at.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/Game.h"
#include "support/SdlTestWindow.h"
#include "support/GameFixture.h"
#include "menu/GameMenuManager.h"
#include "menu/InfoLevel.h"
#include "menu/ListLevelV2.h"
#include "platform/Script.h"
#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

struct MenuRender : ::testing::Test {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    GameSession session;
    float ppu = 0;   // output pixels per UI unit

    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        window = test::HiddenSoftwareWindow(450, 800);
        ASSERT_TRUE(window->Ok()) << window->Error();
        ASSERT_TRUE(window->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";
        t = std::make_unique<test::TestEngine>();
        // Three favourites, so the favourites page has rows to look at.
        for (const char* key : {"KEY_LEVEL_FAV2", "KEY_LEVEL_FAV16", "KEY_LEVEL_FAV24"}) (*t)->store.SetInt(key, 1);
        (*t)->store.SetInt("KEY_OPENGAME", 301);
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        (*t)->input.platform = RuntimePlatform::Android;
        session = BuildGame(**t, test::QuietAds());
        for (int f = 0; f < 60 * 15; ++f) {
            t->Frames(1);
            if (GameObject* b = (*t)->Find("ButtonPlaying", true); b && PressReaches(**t, *b)) break;
        }
        ASSERT_NE(GameMenuManager::instance, nullptr);
        ASSERT_TRUE(PressReaches(**t, *(*t)->Find("ButtonPlaying", true))) << "the menu is up";
        GameObject* canvas = (*t)->Find("UITheme");
        const Vector2 a = (*t)->camera.WorldToScreenPoint(canvas->TransformPoint({0, 0}));
        const Vector2 b = (*t)->camera.WorldToScreenPoint(canvas->TransformPoint({0, 100}));
        ppu = (a - b).Length() / 100.f;
    }
    void TearDown() override {
        t.reset();
        window.reset();
        IMG_Quit();
        SDL_Quit();
    }

    // Every word and inline picture of the label lies inside the label's box (half a pixel of rounding allowed).
    void ExpectFits(const Label* label, const std::string& what) {
        ASSERT_NE(label, nullptr) << what;
        if (label->text().empty()) return;
        const Vector2 size = label->gameObject->Size();
        const auto& layout = window->Scene().Text().LayOut(*label, size, ppu);
        EXPECT_FALSE(layout.items.empty()) << what << ": \"" << label->text() << "\" drew nothing";
        const float slack = 0.5f / ppu;
        for (const auto& item : layout.items) {
            const bool inside = item.rect.x >= -slack && item.rect.y >= -slack && item.rect.x + item.rect.w <= size.x + slack &&
                                item.rect.y + item.rect.h <= size.y + slack;
            EXPECT_TRUE(inside) << what << ": \"" << label->text() << "\" runs out of its " << size.x << " x " << size.y
                                << " box (a piece at " << item.rect.x << ", " << item.rect.y << " of " << item.rect.w
                                << " x " << item.rect.h << ")";
        }
    }
    // The rows in view, with the level each shows.
    int CheckVisibleRows(const std::string& page) {
        int checked = 0;
        ListLevelV2* list = ListLevelV2::instance;
        for (GameObject* row : list->Rows()) {
            if (!row->activeSelf()) continue;
            auto* info = row->GetComponent<InfoLevel>();
            const std::string what = page + ", level " + std::to_string(info->idLevel);
            for (const auto& [name, label] : {std::pair{"ID", info->ID}, {"HEAD", info->HEAD}, {"NAMESONG", info->NAMESONG},
                                              {"SINGER", info->SINGER}, {"BESTSTAR", info->BESTSTAR}, {"FAV", info->FAV},
                                              {"STATUS", info->STATUS}})
                ExpectFits(label, what + " " + name);
            ++checked;
        }
        return checked;
    }
};

TEST_F(MenuRender, EveryRowsTextsFitAndEachTopTabIsPictured) {
    GameMenuManager* menu = GameMenuManager::instance;
    ListLevelV2* list = ListLevelV2::instance;
    ExpectFits(menu->txtNameSongPL, "last-played name");
    ExpectFits(menu->txtBestScorePL, "last-played best score");
    ExpectFits(menu->txtBestStarPL, "last-played stars");
    for (size_t i = 0; i < menu->lstTextOn.size(); ++i) ExpectFits(menu->lstTextOn[i], "top tab " + std::to_string(i));

    // All, scrolled a page at a time through the whole catalogue: every level's row is looked at.
    std::set<int> seen;
    for (float at = 0;; at += list->gameObject->Size().y * 0.5f) {
        list->SetScrollPosition(at);
        CheckVisibleRows("All");
        for (GameObject* row : list->Rows())
            if (row->activeSelf()) seen.insert(row->GetComponent<InfoLevel>()->idLevel);
        if (list->ScrollPosition() >= list->MaxScroll()) break;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(list->Data().Count())) << "every level of the catalogue had its row";
    list->SetScrollPosition(0);

    const auto dir = std::filesystem::temp_directory_path() / "keyfall-menu-shots";
    std::filesystem::create_directories(dir);
    const char* names[] = {"all", "hot", "corvale", "nimbrette", "favourites"};
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(names[tab]);
        menu->ButtonMenuTop(tab);
        t->Frames(2);
        EXPECT_GT(CheckVisibleRows(names[tab]), 0) << "the page shows rows";
        std::string error;
        const auto file = dir / (std::string("menu-") + std::to_string(tab) + "-" + names[tab] + ".png");
        ASSERT_TRUE(window->Screenshot(**t, file.string(), error)) << error;
        EXPECT_GT(std::filesystem::file_size(file), 10000u);
    }
    std::cout << "menu screenshots: " << dir.string() << "\n";
}

}  // namespace
}  // namespace kf
