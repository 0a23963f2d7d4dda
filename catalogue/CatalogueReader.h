// Reads the level catalogue (a JSON text) into its records and category lists, and says precisely what is wrong
// with a catalogue that cannot be used. DataManager, the chart tool and the fuzz target share it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/InfoDataLevel.h"

namespace kf {

struct Catalogue {
    std::vector<InfoDataLevel> levels;   // in catalogue order: levels[index]
    std::vector<int32_t> lstID_All;      // every index
    std::vector<int32_t> lstID_Hot;      // price below 100
    std::vector<int32_t> lstID_Tessan;   // singer "Corvale"
    std::vector<int32_t> lstID_Velmora;  // singer "Nimbrette"
    // The catalogue's order number: 1 unless "Order" says otherwise. When the levels are put in another order the
    // number goes up, and each moved level's "was" gives its id in the catalogue of the order before (0: none), so
    // that progress stored by level index can follow its song.
    int32_t order = 1;
    std::vector<int32_t> was;            // by index, as levels
    // By index, as levels: the level's id in each order before this one, ids[p][k] in order k + 1 (0: not in it),
    // so that a store kept in any earlier order, not only the one before, finds its songs. Empty for a level (or a
    // whole catalogue) that gives no "ids": then only "was" is known.
    std::vector<std::vector<int32_t>> ids;
};

struct CatalogueRead {
    Catalogue catalogue;
    std::string error;                   // empty when the catalogue is usable
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

class CatalogueReader {
public:
    // The two featured singers, compared exactly (ordinal, case-sensitive).
    static constexpr std::string_view kSingerTessan = "Corvale";
    static constexpr std::string_view kSingerVelmora = "Nimbrette";

    // Badge code from the authored status and the price: 2 for every Hot level, an authored 2 elsewhere shows as 1.
    [[nodiscard]] static int32_t DeriveStatus(int32_t authoredStatus, int32_t price);

    // Parses and checks the whole catalogue. A catalogue is usable when it is a JSON object with a non-empty
    // "Level" array of objects, each with integer "id" (= position + 1), "status", "rank", "price" and string
    // "name" and "singer"; an integer "Order" of 1 or more and, per level, an integer "was" (an id of the order
    // before, each at most once) and "ids" (an array of at most Order - 1 integers, 0 or an id, each id at most once
    // in its order) may be given. Anything else gives an error naming the first fault (and the entry).
    [[nodiscard]] static CatalogueRead Read(std::string_view text);
};

}  // namespace kf
