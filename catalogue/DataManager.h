// The level catalogue and the player's progress: reads the catalogue into the category lists, owns every key of
// the progress store with its rules (best results, rate prompt, migration between data versions).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueReader.h"
#include "catalogue/InfoDataLevel.h"
#include "catalogue/InfoLevelPL.h"
#include "platform/Component.h"

namespace kf {

class GameObject;
class ProgressStore;

// A key of the progress store: its name, and what follows it in the store (nothing, a level index, a theme id, the
// content hash of one of the player's own songs).
struct StoreKeyName {
    enum class Per { None, Level, Theme, Song };
    std::string name;
    Per per = Per::None;
};

class DataManager : public Component, public Singleton<DataManager> {
public:
    // `dataLevel` is the catalogue's resource path; it is needed at creation, when the version check reads it.
    explicit DataManager(std::string dataLevel = "catalogue") : DataLevel(std::move(dataLevel)) {}

    // --- designer-set ---
    std::string DataLevel;               // resource path of the catalogue text
    GameObject* MenuGame = nullptr;      // the menu screen, activated at the end of the load
    GameObject* Rate = nullptr;          // the rate prompt, activated by CheckShowRate
    GameObject* ErrorScreen = nullptr;   // shown instead of the menu when the catalogue cannot be read
    // Calls up to the level list (ListLevelV2), which app/ fills; each does nothing while empty. LoadData runs after
    // the menu is activated.
    struct Hooks {
        std::function<void()> LoadData;
    } hooks;

    // --- the catalogue ---
    static inline std::vector<InfoDataLevel> listLevels;   // by level index; filled by LoadData
    std::vector<int32_t> lstID_All;
    std::vector<int32_t> lstID_Hot;
    std::vector<int32_t> lstID_Tessan;    // levels of "Corvale"
    std::vector<int32_t> lstID_Velmora;   // levels of "Nimbrette"
    int32_t idLevelSelected = 0;

    // The name of the selected catalogue entry ("" when there is none).
    [[nodiscard]] std::string NameSelected() const;
    [[nodiscard]] int32_t GetBestScore_Selected();

    // --- the progress store ---
    std::string KEY_OPENGAME = "KEY_OPENGAME";
    std::string KEY_LEVEL = "KEY_LEVEL";
    std::string KEY_LEVEL_HIGHTSCORE = "KEY_LEVEL_HIGHTSCORE";
    std::string KEY_LEVEL_STAR = "KEY_LEVEL_STAR";
    std::string KEY_LEVEL_SELECTED = "KEY_LEVEL_SELECTED";
    std::string KEY_LEVEL_FAV = "KEY_LEVEL_FAV";
    std::string KEY_ITEM = "KEY_ITEM";
    std::string KEY_ITEM_SELECTED = "KEY_ITEM_SELECTED";
    std::string KEY_GOLD = "KEY_GOLD";
    std::string KEY_GEM = "KEY_GEM";
    std::string KEY_RATE = "KEY_RATE";
    std::string KEY_RATE_SHOW = "KEY_RATE_SHOW";
    std::string KEY_RATE_COUNT = "KEY_RATE_COUNT";
    std::string KEY_CATALOGUE_ORDER = "KEY_CATALOGUE_ORDER";   // the catalogue order the level keys follow
    int32_t Version = 301;
    int32_t VersionRate = 301;
    bool isModeOriginal = true;          // mode of the game being (or last) played; not persisted
    std::vector<int32_t> lstLevelUnlock; // scratch list of the version check

    // The catalogue load, a timed sequence without waits: fills the lists, unlocks levels 0 and 1, selects level 0,
    // activates the menu and hands over to the level list. A catalogue that cannot be read instead leaves the lists
    // empty, writes nothing to the store and activates ErrorScreen.
    Routine LoadData();

    // True once the catalogue was found unusable (at creation or at the load); CatalogueError says why.
    [[nodiscard]] bool IsCatalogueBroken() const { return !catalogueRead_.Ok(); }
    [[nodiscard]] const std::string& CatalogueError() const { return catalogueRead_.error; }

    // Levels (by index).
    [[nodiscard]] int32_t GetLevel(int32_t idLevel);
    void SetLevel(int32_t idLevel);
    [[nodiscard]] int32_t GetLevel_HightScore(int32_t idLevel);
    [[nodiscard]] int32_t GetLevel_BestStar(int32_t idLevel);
    void SetLevel_BestStar(int32_t idLevel, int32_t iStar);
    [[nodiscard]] int32_t GetLevel_BestStar_Selected();
    // Stores the results of the game just ended for idLevelSelected: a higher score, a higher stars code
    // (iStar in Original mode, iStar + 3 in Challenge mode).
    void SetLevel_EndGame(int32_t iScore, int32_t iStar);
    void SetLevel_Selected(int32_t id);
    void SetLevel_Fav(int32_t id, int32_t iFav);
    [[nodiscard]] bool GetLevel_Fav(int32_t id);

    // Themes.
    void SetItem(int32_t idItem);
    [[nodiscard]] bool GetItem(int32_t idItem);
    void SetItem_Selected(int32_t idItem);
    [[nodiscard]] int32_t GetItem_Selected();

    // Currencies. A sum stops at the ends of the 32-bit range rather than wrapping round to the other sign.
    [[nodiscard]] int32_t GetGold();
    void SetGoldPlus(int32_t plus);
    [[nodiscard]] int32_t GetGem();
    void SetGemPlus(int32_t plus);
    [[nodiscard]] static constexpr int32_t SaturatedSum(int32_t a, int32_t b) noexcept {
        const int64_t sum = int64_t{a} + b;
        return static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
    }

    // Counts one return to the menu from the results; opens Rate on returns 1, 4, 9, 16, ...
    void CheckShowRate();
    // The last-played panel's texts for the level under KEY_LEVEL_SELECTED.
    [[nodiscard]] InfoLevelPL GetInfoSongPL();

    // Every key this manager keeps in the store, from the key fields above.
    [[nodiscard]] std::vector<StoreKeyName> StoreKeys() const;

    // Run at creation: the migration on a data-version change and the rate-version reset.
    void CheckVersion();
    void CheckVersionRate();
    // Run at creation after CheckVersion: when the catalogue's order is newer than the store's, every per-level key
    // (unlock, best score, best stars, favourite) and the selected level move, in one batch, from the index the
    // song had to the index it has now (the catalogue's "was"); keys of a level that is gone are dropped.
    void CheckCatalogueOrder();

protected:
    void Awake() override;

private:
    [[nodiscard]] ProgressStore& Store();
    // A per-level or per-theme key, built in a buffer kept for the next one: the level list reads three keys for
    // every row it binds while scrolling, and they would not fit a string's inline buffer. Valid until the next call.
    [[nodiscard]] std::string_view Key(const std::string& name, int32_t id);
    // Reads and checks the catalogue once; a fault is logged once, however often it is asked for.
    const CatalogueRead& ReadCatalogueOnce();

    // Says that the level keys moved, once the batch they moved in has ended (saved, or kept for this run only).
    void SayLevelKeysMoved();

    std::string key_;
    std::string levelKeysMoved_;   // the line of a move whose batch has not ended yet
    CatalogueRead catalogueRead_;
    bool catalogueReadDone_ = false;
};

}  // namespace kf
