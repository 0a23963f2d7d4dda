// The catalogue load, the progress store's rules and the checks made when the game starts.
#include "catalogue/DataManager.h"

#include "catalogue/SongKeys.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"

namespace kf {

ProgressStore& DataManager::Store() { return Engine::Current().store; }

std::string_view DataManager::Key(const std::string& name, int32_t id) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    key_.assign(name).append(digits, end);
    return key_;
}

const CatalogueRead& DataManager::ReadCatalogueOnce() {
    if (catalogueReadDone_) return catalogueRead_;
    catalogueReadDone_ = true;
    auto text = Engine::Current().resources.LoadText(DataLevel);
    if (!text) catalogueRead_.error = "no catalogue resource at this path";
    else catalogueRead_ = CatalogueReader::Read(*text);
    if (!catalogueRead_.Ok())
        Log::Error("catalogue " + DataLevel + ": " + catalogueRead_.error + "; showing the error screen, progress kept");
    return catalogueRead_;
}

void DataManager::Awake() {
    // The singleton slot is taken by Singleton<DataManager> when the component is made.
    // Both checks land as one commit: an app killed during its first start after an update keeps the old store (and
    // migrates at the next start) or the migrated one, never a store with the unlocked levels deleted.
    {
        ProgressStore::Batch batch(Store());
        CheckVersion();
        CheckCatalogueOrder();
        // After a version change the rate check always runs (the migration deleted KEY_RATE). When the migration had
        // to wait for a readable catalogue, the rate counters wait with it, so a broken catalogue changes nothing.
        if (Store().GetInt(KEY_OPENGAME) == Version) CheckVersionRate();
    }
    SayLevelKeysMoved();
}

std::vector<StoreKeyName> DataManager::StoreKeys() const {
    using Per = StoreKeyName::Per;
    return {{KEY_OPENGAME, Per::None},       {KEY_LEVEL, Per::Level},         {KEY_LEVEL_HIGHTSCORE, Per::Level},
            {KEY_LEVEL_STAR, Per::Level},    {KEY_LEVEL_SELECTED, Per::None}, {KEY_LEVEL_FAV, Per::Level},
            {KEY_ITEM, Per::Theme},          {KEY_ITEM_SELECTED, Per::None},  {KEY_GOLD, Per::None},
            {KEY_GEM, Per::None},            {KEY_RATE, Per::None},           {KEY_RATE_SHOW, Per::None},
            {KEY_RATE_COUNT, Per::None},     {KEY_CATALOGUE_ORDER, Per::None},
            {std::string(songkeys::KEY_MYSONG), Per::Song}, {std::string(songkeys::KEY_MYSONG_HIGHTSCORE), Per::Song},
            {std::string(songkeys::KEY_MYSONG_STAR), Per::Song}};
}

void DataManager::SayLevelKeysMoved() {
    if (levelKeysMoved_.empty() || Store().InBatch()) return;
    const bool saved = Store().Problem() == ProgressStore::SaveProblem::None;
    Log::Info(levelKeysMoved_ + (saved ? "" : " for this run; the store cannot be written yet, the move is saved once it can"));
    levelKeysMoved_.clear();
}

void DataManager::CheckVersion() {
    if (Store().GetInt(KEY_OPENGAME) == Version) return;
    // The migration needs the catalogue's length. Deleting the store against a catalogue that cannot be read would
    // lose every unlocked level, so the migration waits for a run with a readable catalogue.
    const CatalogueRead& read = ReadCatalogueOnce();
    if (!read.Ok()) return;
    const auto n = static_cast<int32_t>(read.catalogue.levels.size());
    lstLevelUnlock.clear();
    for (int32_t p = 0; p < n; ++p)
        if (GetLevel(p) == 1) lstLevelUnlock.push_back(p);
    // The order the unlocked levels' indices follow stays with them: without it the catalogue-order move would
    // shift them once more.
    const int32_t order = Store().GetInt(KEY_CATALOGUE_ORDER);
    // The player's own songs are theirs, not the catalogue's: they stay, with their progress.
    std::map<std::string, int32_t> songs;
    for (const auto& [key, value] : Store().All())
        if (songkeys::IsSongKey(key)) songs[key] = value;
    ProgressStore::Batch batch(Store());
    Store().DeleteAll();
    for (int32_t p : lstLevelUnlock) SetLevel(p);
    if (order != 0) Store().SetInt(KEY_CATALOGUE_ORDER, order);
    for (const auto& [key, value] : songs) Store().SetInt(key, value);
    Store().SetInt(KEY_OPENGAME, Version);
    SetItem(0);
    Store().SetInt(KEY_ITEM_SELECTED, 0);
}

void DataManager::CheckCatalogueOrder() {
    const CatalogueRead& read = ReadCatalogueOnce();
    if (!read.Ok() || read.catalogue.order <= 1) return;
    const int32_t stored = std::max(Store().GetInt(KEY_CATALOGUE_ORDER), 1);
    if (stored >= read.catalogue.order) return;
    // Old index -> new index: from each level's id in the stored order when the catalogue keeps its ids in every
    // earlier order, else from its id in the order before.
    std::map<int32_t, int32_t> moved;
    const std::vector<int32_t>& was = read.catalogue.was;
    const std::vector<std::vector<int32_t>>& ids = read.catalogue.ids;
    const bool history = std::any_of(ids.begin(), ids.end(), [](const std::vector<int32_t>& v) { return !v.empty(); });
    for (size_t p = 0; p < was.size(); ++p) {
        const auto k = static_cast<size_t>(stored - 1);
        const int32_t from = !history ? was[p] : k < ids[p].size() ? ids[p][k] : 0;
        if (from > 0) moved[from - 1] = static_cast<int32_t>(p);
    }
    // The per-level key names, longest first: KEY_LEVEL is a prefix of the others.
    std::vector<std::string> families;
    for (const StoreKeyName& k : StoreKeys())
        if (k.per == StoreKeyName::Per::Level) families.push_back(k.name);
    std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::map<std::string, int32_t> after;
    int dropped = 0, kept = 0;
    for (const auto& [key, value] : Store().All()) {
        const std::string* family = nullptr;
        int32_t index = -1;
        if (key != KEY_LEVEL_SELECTED)
            for (const std::string& f : families)
                if (key.size() > f.size() && key.compare(0, f.size(), f) == 0) {
                    const char* first = key.data() + f.size();
                    const char* last = key.data() + key.size();
                    auto [end, ec] = std::from_chars(first, last, index);
                    if (ec == std::errc() && end == last && index >= 0 && !(*first == '0' && last - first > 1))
                        family = &f;
                    break;
                }
        if (!family) {
            after[key] = value;
            continue;
        }
        auto to = moved.find(index);
        if (to == moved.end()) {
            ++dropped;
            continue;
        }
        after[std::string(Key(*family, to->second))] = value;
        ++kept;
    }
    if (auto sel = after.find(KEY_LEVEL_SELECTED); sel != after.end()) {
        auto to = moved.find(sel->second);
        sel->second = to == moved.end() ? 0 : to->second;
    }
    after[KEY_CATALOGUE_ORDER] = read.catalogue.order;
    {
        ProgressStore::Batch batch(Store());
        Store().DeleteAll();
        for (const auto& [key, value] : after) Store().SetInt(key, value);
    }
    if (kept + dropped > 0) {
        levelKeysMoved_ = "progress: " + std::to_string(kept) + " level keys moved to catalogue order " +
                          std::to_string(read.catalogue.order) +
                          (dropped ? ", " + std::to_string(dropped) + " of levels no longer shipped dropped" : "");
        SayLevelKeysMoved();
    }
}

void DataManager::CheckVersionRate() {
    if (Store().GetInt(KEY_RATE) == VersionRate) return;
    ProgressStore::Batch batch(Store());
    Store().SetInt(KEY_RATE_COUNT, 0);
    Store().SetInt(KEY_RATE_SHOW, 0);
    Store().SetInt(KEY_RATE, VersionRate);
}

Routine DataManager::LoadData() {
    listLevels.clear();
    lstID_All.clear();
    lstID_Hot.clear();
    lstID_Tessan.clear();
    lstID_Velmora.clear();
    idLevelSelected = 0;
    const CatalogueRead& read = ReadCatalogueOnce();
    if (!read.Ok()) {
        // Nothing is written: the unlock flags and the selection wait for a catalogue that can be read.
        if (ErrorScreen) ErrorScreen->SetActive(true);
        co_return;
    }
    const Catalogue& c = read.catalogue;
    listLevels = c.levels;
    lstID_Hot = c.lstID_Hot;
    lstID_Tessan = c.lstID_Tessan;
    lstID_Velmora = c.lstID_Velmora;
    lstID_All = c.lstID_All;
    Store().SetInt(Key(KEY_LEVEL, 0), 1);
    Store().SetInt(Key(KEY_LEVEL, 1), 1);
    idLevelSelected = 0;
    Store().SetInt(KEY_LEVEL_SELECTED, 0);
    if (MenuGame) MenuGame->SetActive(true);
    if (hooks.LoadData) hooks.LoadData();
    co_return;
}

int32_t DataManager::GetLevel(int32_t idLevel) { return Store().GetInt(Key(KEY_LEVEL, idLevel)); }
void DataManager::SetLevel(int32_t idLevel) { Store().SetInt(Key(KEY_LEVEL, idLevel), 1); }
int32_t DataManager::GetLevel_HightScore(int32_t idLevel) { return Store().GetInt(Key(KEY_LEVEL_HIGHTSCORE, idLevel)); }
int32_t DataManager::GetLevel_BestStar(int32_t idLevel) { return Store().GetInt(Key(KEY_LEVEL_STAR, idLevel)); }
void DataManager::SetLevel_BestStar(int32_t idLevel, int32_t iStar) { Store().SetInt(Key(KEY_LEVEL_STAR, idLevel), iStar); }
int32_t DataManager::GetLevel_BestStar_Selected() {
    return GetLevel_BestStar(idLevelSelected);
}

int32_t DataManager::GetBestScore_Selected() {
    return GetLevel_HightScore(idLevelSelected);
}

std::string DataManager::NameSelected() const {
    if (idLevelSelected >= 0 && idLevelSelected < static_cast<int32_t>(listLevels.size()))
        return listLevels[static_cast<size_t>(idLevelSelected)].nameLevel;
    return "";
}

void DataManager::SetLevel_EndGame(int32_t iScore, int32_t iStar) {
    // The best score and the best stars of one game are kept together or not at all.
    ProgressStore::Batch batch(Store());
    if (GetLevel_HightScore(idLevelSelected) < iScore)
        Store().SetInt(Key(KEY_LEVEL_HIGHTSCORE, idLevelSelected), iScore);
    const int32_t candidate = isModeOriginal ? iStar : iStar + 3;
    if (GetLevel_BestStar(idLevelSelected) < candidate) SetLevel_BestStar(idLevelSelected, candidate);
}

void DataManager::SetLevel_Selected(int32_t id) {
    idLevelSelected = id;
    Store().SetInt(KEY_LEVEL_SELECTED, id);
}

void DataManager::SetLevel_Fav(int32_t id, int32_t iFav) { Store().SetInt(Key(KEY_LEVEL_FAV, id), iFav); }
bool DataManager::GetLevel_Fav(int32_t id) { return Store().GetInt(Key(KEY_LEVEL_FAV, id)) == 1; }

void DataManager::SetItem(int32_t idItem) {
    // A theme bought is always the theme in use: never one without the other.
    ProgressStore::Batch batch(Store());
    Store().SetInt(Key(KEY_ITEM, idItem), 1);
    Store().SetInt(KEY_ITEM_SELECTED, idItem);
}
bool DataManager::GetItem(int32_t idItem) { return Store().GetInt(Key(KEY_ITEM, idItem)) == 1; }
void DataManager::SetItem_Selected(int32_t idItem) { Store().SetInt(KEY_ITEM_SELECTED, idItem); }
int32_t DataManager::GetItem_Selected() { return Store().GetInt(KEY_ITEM_SELECTED); }

int32_t DataManager::GetGold() { return Store().GetInt(KEY_GOLD); }
void DataManager::SetGoldPlus(int32_t plus) { Store().SetInt(KEY_GOLD, SaturatedSum(GetGold(), plus)); }
int32_t DataManager::GetGem() { return Store().GetInt(KEY_GEM); }
void DataManager::SetGemPlus(int32_t plus) { Store().SetInt(KEY_GEM, SaturatedSum(GetGem(), plus)); }

void DataManager::CheckShowRate() {
    {
        // The two counters move together: a kill between them would put the prompts off their schedule.
        ProgressStore::Batch batch(Store());
        const int32_t count = Store().GetInt(KEY_RATE_COUNT);
        const int32_t show = Store().GetInt(KEY_RATE_SHOW);
        if (count < show) {
            Store().SetInt(KEY_RATE_COUNT, count + 1);
            return;
        }
        Store().SetInt(KEY_RATE_COUNT, 0);
        Store().SetInt(KEY_RATE_SHOW, SaturatedSum(show, 2));
    }
    // Committed before the prompt shows.
    if (Rate) Rate->SetActive(true);
}

InfoLevelPL DataManager::GetInfoSongPL() {
    const int32_t id = Store().GetInt(KEY_LEVEL_SELECTED);
    std::string name;
    if (id >= 0 && static_cast<size_t>(id) < listLevels.size()) {
        const InfoDataLevel& level = listLevels[static_cast<size_t>(id)];
        name = std::to_string(level.idShow) + ". " + level.nameLevel;
    } else {
        // Only a store edited by hand (or a catalogue that shrank) gets here; the panel shows no name then.
        Log::Warn("progress: KEY_LEVEL_SELECTED is " + std::to_string(id) + ", not a level of the catalogue");
    }
    return InfoLevelPL(std::move(name), "Bestscore: " + std::to_string(GetLevel_HightScore(id)),
                       "<sprite=" + std::to_string(GetLevel_BestStar(id)) + ">");
}

}  // namespace kf
