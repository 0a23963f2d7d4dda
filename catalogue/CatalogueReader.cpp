// The catalogue reader: JSON text -> checked level records and the four category lists.
#include "catalogue/CatalogueReader.h"

#include <limits>

#include "platform/Json.h"

namespace kf {

namespace {

// Writes out only on success. A number written with a fraction, such as 3.0, is refused rather
// than rounded.
bool ReadInt(const Json& j, int32_t& out) {
    // Unsigned values are tested first because they also count as integers, and one above the
    // int64 range would change value if read as signed. The range check precedes the cast:
    // 4294967297 would otherwise narrow to 1.
    if (j.is_number_unsigned()) {
        const auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    return false;
}

// Builds a fresh result, so levels gathered before the fault are not handed out with the error.
CatalogueRead Fail(std::string why) {
    CatalogueRead r;
    r.error = std::move(why);
    return r;
}

}  // namespace

// The price is tested first and overrides the authored status: price 99 gives 2 whatever was
// authored, while at price 100 an authored 2 gives 1 and an authored 0 stays 0.
int32_t CatalogueReader::DeriveStatus(int32_t authoredStatus, int32_t price) {
    if (price < 100) return 2;
    return authoredStatus == 2 ? 1 : authoredStatus;
}

CatalogueRead CatalogueReader::Read(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, tested on the next line.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Fail("not a JSON document");
    if (!doc.is_object()) return Fail("the document is not a JSON object");
    auto levels = doc.find("Level");
    if (levels == doc.end()) return Fail("no \"Level\" array");
    if (!levels->is_array()) return Fail("\"Level\" is not an array");
    if (levels->empty()) return Fail("the \"Level\" array has no entries");

    CatalogueRead out;
    Catalogue& c = out.catalogue;
    // Read before the levels because the length limit on each "ids" depends on it. Without the
    // key, order keeps its default of 1.
    if (auto order = doc.find("Order"); order != doc.end())
        if (!ReadInt(*order, c.order) || c.order < 1) return Fail("\"Order\" is not an integer of 1 or more");
    c.levels.reserve(levels->size());
    int32_t p = 0;
    for (const Json& e : *levels) {
        const std::string at = "Level[" + std::to_string(p) + "]: ";
        if (!e.is_object()) return Fail(at + "the entry is not an object");
        int32_t id = 0, status = 0, rank = 0, price = 0;
        // Each key is paired with the address of its local, so the loop fills all four and the
        // listed order decides which fault is reported first.
        for (auto [key, field] : {std::pair{"id", &id}, std::pair{"status", &status}, std::pair{"rank", &rank},
                                  std::pair{"price", &price}}) {
            auto it = e.find(key);
            if (it == e.end()) return Fail(at + "\"" + key + "\" is missing");
            if (!ReadInt(*it, *field)) return Fail(at + "\"" + key + "\" is not a 32-bit integer");
        }
        std::string name, singer;
        for (auto [key, field] : {std::pair{"name", &name}, std::pair{"singer", &singer}}) {
            auto it = e.find(key);
            if (it == e.end()) return Fail(at + "\"" + key + "\" is missing");
            if (!it->is_string()) return Fail(at + "\"" + key + "\" is not a string");
            *field = it->get<std::string>();
        }
        // Makes ids unique and without gaps, so index = id - 1 holds: the third entry (p = 2) must
        // have id 3.
        if (id != p + 1)
            return Fail(at + "\"id\" is " + std::to_string(id) + ", it must be " + std::to_string(p + 1) +
                        " (position + 1)");

        // 0 stands for a missing "was"; writing 0 out in the catalogue is refused.
        int32_t was = 0;
        if (auto it = e.find("was"); it != e.end()) {
            if (!ReadInt(*it, was) || was < 1) return Fail(at + "\"was\" is not an id (an integer of 1 or more)");
            // Two levels claiming one former id would compete for the same stored progress. Zeros
            // from levels without "was" never match, since was is at least 1 here.
            for (int32_t earlier : c.was)
                if (earlier == was) return Fail(at + "\"was\" " + std::to_string(was) + " is given twice");
        }
        // Pushed even when 0, so that was[p] keeps belonging to levels[p].
        c.was.push_back(was);

        std::vector<int32_t> ids;
        if (auto it = e.find("ids"); it != e.end()) {
            // Order 3 allows two entries, for orders 1 and 2; order 1 allows only an empty array.
            if (!it->is_array() || it->size() >= static_cast<size_t>(c.order))
                return Fail(at + "\"ids\" is not an array of at most " + std::to_string(c.order - 1) + " ids");
            for (const Json& v : *it) {
                int32_t earlier = 0;
                if (!ReadInt(v, earlier) || earlier < 0) return Fail(at + "\"ids\" holds something other than 0 or an id");
                const size_t k = ids.size();
                // Only the same position k is compared, so id 5 may appear under order 1 in one
                // level and under order 2 in another. Zeros may repeat.
                if (earlier > 0)
                    for (const std::vector<int32_t>& other : c.ids)
                        if (k < other.size() && other[k] == earlier)
                            return Fail(at + "\"ids\" gives id " + std::to_string(earlier) + " of order " +
                                        std::to_string(k + 1) + " twice");
                ids.push_back(earlier);
            }
        }
        c.ids.push_back(std::move(ids));

        // The limit of 100 is also used in DeriveStatus and in the flag passed to the record
        // below; the three must change together.
        if (price < 100) c.lstID_Hot.push_back(p);
        const int32_t derived = DeriveStatus(status, price);
        // The lists hold zero-based indices, not ids, and a level may be in several. The singer is
        // compared here because the record takes the string by move below.
        if (singer == kSingerTessan) c.lstID_Tessan.push_back(p);
        if (singer == kSingerVelmora) c.lstID_Velmora.push_back(p);
        c.levels.emplace_back(id, id, std::move(name), std::move(singer), derived, rank, price, price < 100 ? 1 : 0);
        ++p;
    }
    for (int32_t i = 0; i < p; ++i) c.lstID_All.push_back(i);
    return out;
}

}  // namespace kf
