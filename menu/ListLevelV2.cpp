// The categories of the level list, the favourites page, and the two hooks of the recycling list: a row made (its
// holder remembered for the refresh after a game) and a row bound to an entry.
#include "menu/ListLevelV2.h"

#include "catalogue/DataManager.h"
#include "menu/InfoLevel.h"
#include "platform/GameObject.h"
#include "platform/Log.h"

namespace kf {

void MyListItemViewsHolder::CollectViews() { infoLevel = root ? root->GetComponentInChildren<InfoLevel>(true) : nullptr; }

void LevelEntries::InsertItemsAtEnd(const std::vector<InfoDataLevel>& items) {
    list_.insert(list_.end(), items.begin(), items.end());
    view_.SetCount(Count());
}

void LevelEntries::RemoveOne(int index) {
    if (index < 0 || index >= Count()) return;
    list_.erase(list_.begin() + index);
    view_.SetCount(Count());
}

void LevelEntries::RemoveAll() {
    list_.clear();
    view_.SetCount(0);
}

ListLevelV2::ListLevelV2() : data_(std::make_unique<LevelEntries>(*this)) {
    // The list view is set up with the list itself, not at its first frame: the catalogue load fills it in the
    // frame the menu is first shown.
    keepVelocityOnCountChange = true;
    createRow = [this](GameObject* row) { CreateViewsHolder(row); };
    bindRow = [this](GameObject* row, int index) {
        if (MyListItemViewsHolder* holder = HolderOf(row)) UpdateViewsHolder(*holder, index);
    };
}

MyListItemViewsHolder* ListLevelV2::CreateViewsHolder(GameObject* row) {
    auto holder = std::make_unique<MyListItemViewsHolder>(row, nextSerial_++);
    if (rowTemplate) rowTemplate(row);
    holder->CollectViews();
    if (holder->infoLevel) lstLevelPre.push_back(holder->infoLevel);
    else Log::Error("level list: the row template made no InfoLevel; its rows stay empty");
    holders_.push_back(std::move(holder));
    return holders_.back().get();
}

MyListItemViewsHolder* ListLevelV2::HolderOf(const GameObject* row) const {
    for (const auto& h : holders_)
        if (h->root == row) return h.get();
    return nullptr;
}

std::function<void()> ListLevelV2::UnlockLater(const InfoLevel* row) const {
    uint64_t serial = 0;
    for (const auto& h : holders_)
        if (h->infoLevel == row) serial = h->serial;
    const int32_t level = row ? row->idLevel : -1;
    return [serial, level] {
        if (ListLevelV2* list = ListLevelV2::instance)
            for (const auto& h : list->holders_)
                if (serial != 0 && h->serial == serial && h->infoLevel) {
                    h->infoLevel->AdsDone_Unlock();
                    return;
                }
        if (level >= 0) InfoLevel::UnlockAndPlay(level);
    };
}

void ListLevelV2::UpdateViewsHolder(MyListItemViewsHolder& holder, int itemIndex) {
    if (!holder.infoLevel || itemIndex < 0 || itemIndex >= Data().Count()) return;
    const InfoDataLevel& e = Data()[itemIndex];
    holder.infoLevel->GetDataLevel(e.idLevel - 1, e.idShow, e.status);
}

void ListLevelV2::LoadData() {
    const auto& levels = DataManager::listLevels;
    auto build = [&](const std::vector<int32_t>& ids) {
        std::vector<InfoDataLevel> out;
        out.reserve(ids.size());
        for (int32_t id : ids)
            if (id >= 0 && static_cast<size_t>(id) < levels.size()) out.push_back(levels[static_cast<size_t>(id)]);
        return out;
    };
    if (DataManager* data = DataManager::instance) {
        arrLevel_All = build(data->lstID_All);
        arrLevel_Hot = build(data->lstID_Hot);
        arrLevel_Tessan = build(data->lstID_Tessan);
        arrLevel_Velmora = build(data->lstID_Velmora);
    }
    Data().InsertItemsAtEnd(arrLevel_All);
}

void ListLevelV2::ShowCategory(const std::vector<InfoDataLevel>& levels) {
    isScnFav = false;
    RemoveAll();
    Data().InsertItemsAtEnd(levels);
}

void ListLevelV2::LoadLevel_All() { ShowCategory(arrLevel_All); }
void ListLevelV2::LoadLevel_Hot() { ShowCategory(arrLevel_Hot); }
void ListLevelV2::LoadLevel_Tessan() { ShowCategory(arrLevel_Tessan); }
void ListLevelV2::LoadLevel_Velmora() { ShowCategory(arrLevel_Velmora); }

void ListLevelV2::LoadLevel_Fav() {
    isScnFav = true;
    RemoveAll();
    arrLevel_Fav.clear();
    if (DataManager* data = DataManager::instance) {
        const auto n = static_cast<int32_t>(DataManager::listLevels.size());
        for (int32_t i = 0; i < n; ++i)
            if (data->GetLevel_Fav(i)) arrLevel_Fav.push_back(DataManager::listLevels[static_cast<size_t>(i)]);
    }
    Data().InsertItemsAtEnd(arrLevel_Fav);
}

void ListLevelV2::RemoveAll() {
    ++categoryChanges;
    if (Data().Count() > 0) Data().RemoveAll();
    // The rows of the old category go too: the next category's rows are made for it, and those are the rows a
    // refresh after a game reaches.
    ReleaseRows();
    holders_.clear();
    lstLevelPre.clear();
}

void ListLevelV2::RemoveItem(int idLevel) {
    if (!isScnFav) return;
    for (int i = 0; i < Data().Count();) {
        if (Data()[i].idLevel - 1 == idLevel) Data().RemoveOne(i);
        else ++i;
    }
}

void ListLevelV2::ReloadData() {
    // A refresh can remove an entry from the favourites page, which rebinds rows but never makes or drops one
    // while the category stays: the walk over the remembered rows is safe.
    for (size_t i = 0; i < lstLevelPre.size(); ++i) lstLevelPre[i]->ReloadLevel();
}

}  // namespace kf
