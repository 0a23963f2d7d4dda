// The main menu between games: the category tabs over the level list, the bottom tabs between the menu's pages, the
// last-played panel with its play button, the gold label, the figure's pulse, and the refresh after a game.
#pragma once
#include <optional>
#include <vector>

#include "platform/Component.h"
#include "platform/ProgressStore.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class GameObject;
class Image;
class Label;
class ListLevelV2;

class GameMenuManager : public Component, public Singleton<GameMenuManager> {
public:
    // --- designer-set ---
    GameObject* HumanScale = nullptr;      // the figure that pulses
    Label* txtNameSongPL = nullptr;        // the last-played panel
    Label* txtBestScorePL = nullptr;
    Label* txtBestStarPL = nullptr;
    Label* txtGold = nullptr;              // the gold balance
    std::vector<Image*> lstButtonTop;      // the top tabs' faces, by tab number
    std::vector<Sprite> lstFrameTop;       // [0] a tab that is off, [1] the tab that is on
    std::vector<Label*> lstTextOn;         // the top tabs' captions, by tab number
    std::vector<GameObject*> lstFrameOn_Bot;   // the bottom tabs' highlights, by page number
    std::vector<GameObject*> lstSceneBot;      // the menu's pages, by page number
    ListLevelV2* ListLevelMenu = nullptr;
    // The line that says progress is not being saved (its object shown only then) and its label.
    GameObject* NotSaving = nullptr;
    Label* txtNotSaving = nullptr;

    int idMenuToped = 0;   // the top tab that is on
    int idMenuBoted = 0;   // the page shown
    Tween sqHuman;         // the figure's pulse while the menu is shown

    // Top tabs: 0 All, 1 Hot, 2 and 3 the featured singers, 4 favourites; any other number shows All.
    void ButtonMenuTop(int idMenu);
    // Bottom tabs, by page number.
    void ButtonMenuBottom(int idMenu);
    // Back to page 0 without touching the tabs' pictures, the highlights or the list.
    void LoadSceneMenuBottom();
    void ButtonPlaying_Click();
    // The gold gift's button.
    void ButtonCoinMenu_Click();
    // After the results, once the menu is shown again: the menu music, the rows, a return counted for the rate prompt.
    void LoadDataBackMenu();
    // A row found its level no longer a favourite: on the favourites page its entry leaves.
    void CheckPageFavEnable(int idLevel);

    // The notice's text for a store that is not saving, or empty while it saves.
    [[nodiscard]] static const char* NotSavingText(ProgressStore::SaveProblem problem);

    static constexpr int kTabFav = 4;
    static constexpr float kPulseScale = 0.95f;
    static constexpr float kPulseSeconds = 0.5f;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // Shows or hides the notice when the store's state changes.
    void ShowSaving();
    std::optional<ProgressStore::SaveProblem> shown_;
};

}  // namespace kf
