// The menu's level list: the levels of one category at a time (All, Hot, the two featured singers, favourites) as
// rows of the engine's recycling list, which makes only the rows the view needs and binds them as it scrolls.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "catalogue/InfoDataLevel.h"
#include "menu/MyListItemViewsHolder.h"
#include "platform/Component.h"
#include "platform/ScrollList.h"

namespace kf {

class InfoLevel;

// The entries the list shows, in display order. Every change is passed on to the list view at once.
class LevelEntries {
public:
    explicit LevelEntries(ScrollList& view) : view_(view) {}
    [[nodiscard]] int Count() const { return static_cast<int>(list_.size()); }
    [[nodiscard]] const InfoDataLevel& operator[](int i) const { return list_[static_cast<size_t>(i)]; }
    [[nodiscard]] const std::vector<InfoDataLevel>& List() const { return list_; }
    void InsertItemsAtEnd(const std::vector<InfoDataLevel>& items);
    void RemoveOne(int index);
    void RemoveAll();

private:
    ScrollList& view_;
    std::vector<InfoDataLevel> list_;
};

class ListLevelV2 : public ScrollList, public Singleton<ListLevelV2> {
public:
    ListLevelV2();

    // --- designer-set ---
    // The row template: makes a row's pictures, labels and buttons, with its InfoLevel, in a fresh row object.
    std::function<void(GameObject* row)> rowTemplate;

    [[nodiscard]] LevelEntries& Data() { return *data_; }
    [[nodiscard]] const LevelEntries& Data() const { return *data_; }

    // The rows the list view made since the category last changed; ReloadData refreshes these.
    std::vector<InfoLevel*> lstLevelPre;
    std::vector<InfoDataLevel> arrLevel_All;
    std::vector<InfoDataLevel> arrLevel_Hot;
    std::vector<InfoDataLevel> arrLevel_Tessan;
    std::vector<InfoDataLevel> arrLevel_Velmora;
    std::vector<InfoDataLevel> arrLevel_Fav;
    bool isScnFav = false;
    // Counts the emptyings of the list (each category change), so a row focus knows its rows went.
    int categoryChanges = 0;

    // Builds the four fixed categories from the catalogue and shows All. Called once, by the catalogue load.
    void LoadData();
    void LoadLevel_All();
    void LoadLevel_Hot();
    void LoadLevel_Tessan();
    void LoadLevel_Velmora();
    // The favourites in catalogue order, read afresh from the store.
    void LoadLevel_Fav();
    // Empties the list; the rows made for the old category go with it.
    void RemoveAll();
    // On the favourites page, removes the level's entry; elsewhere nothing.
    void RemoveItem(int idLevel);
    void ReloadData();

    // The holder of a row object, or null.
    [[nodiscard]] MyListItemViewsHolder* HolderOf(const GameObject* row) const;
    // What to run when the reward of a row's ad is paid: the row's AdsDone_Unlock while the row lives; if a category
    // change took the row away meanwhile, the level is unlocked and played all the same (the ad was watched).
    [[nodiscard]] std::function<void()> UnlockLater(const InfoLevel* row) const;

private:
    MyListItemViewsHolder* CreateViewsHolder(GameObject* row);
    void UpdateViewsHolder(MyListItemViewsHolder& holder, int itemIndex);
    void ShowCategory(const std::vector<InfoDataLevel>& levels);

    std::unique_ptr<LevelEntries> data_;
    std::vector<std::unique_ptr<MyListItemViewsHolder>> holders_;
    uint64_t nextSerial_ = 1;
};

}  // namespace kf
