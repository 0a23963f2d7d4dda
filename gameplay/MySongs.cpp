/*
 * Stores imported songs in two halves joined by the chart's hash: a JSON text on a shelf, and
 * integers for place, best score and stars in the progress store. The shelves differ only in where
 * texts live and what limits apply; MySongs works over whichever it is given. A song counts as
 * present only while its place is above zero, which is why Add writes the text before the place
 * and Delete works the other way round. The shelf's `facts` spares List from parsing texts again
 * and must be dropped along with them.
 */
#include "gameplay/MySongs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"

namespace kf {

using songkeys::IsHash;
using songkeys::kHashDigits;

bool FolderShelf::Put(const std::string& hash, const std::string& text, std::string& why) {
    std::error_code ec;
    // The error is not tested here: without the folder the file below can't be opened, and that is
    // reported.
    std::filesystem::create_directories(folder_, ec);
    const std::filesystem::path to = folder_ / (hash + ".json");
    const std::filesystem::path tmp = folder_ / (hash + ".json.part");
    {
        // The inner block closes the file before the rename, which Windows may refuse while it is
        // open.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered bytes are pushed out before the test, so a full disk shows as a failure here
        // and not unseen at close.
        out.flush();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            why = "The song can't be kept: its file can't be written in " + folder_.string() + ".";
            return false;
        }
    }
    std::filesystem::rename(tmp, to, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        why = "The song can't be kept: " + ec.message() + ".";
        return false;
    }
    return true;
}

std::optional<std::string> FolderShelf::Get(const std::string& hash) {
    // The hash becomes part of a path, so anything IsHash rejects must not reach the file system.
    if (!IsHash(hash)) return std::nullopt;
    const std::filesystem::path p = folder_ / (hash + ".json");
    std::error_code ec;
    // A file of exactly 4 MiB is still read. When file_size fails it returns the largest
    // uintmax_t, which the limit also turns away.
    if (!std::filesystem::is_regular_file(p, ec) || std::filesystem::file_size(p, ec) > kLargestFile || ec)
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void FolderShelf::Remove(const std::string& hash) {
    if (!IsHash(hash)) return;
    std::error_code ec;
    std::filesystem::remove(folder_ / (hash + ".json"), ec);
}

std::vector<std::string> FolderShelf::Hashes() {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that can't be opened, such as before the first song, gives an end iterator and so
    // an empty list.
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        // The 5 is the length of ".json". The exact length leaves out unfinished ".json.part"
        // files.
        if (name.size() == kHashDigits + 5 && name.ends_with(".json") && IsHash(name.substr(0, kHashDigits)))
            out.push_back(name.substr(0, kHashDigits));
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

bool MemoryShelf::Put(const std::string& hash, const std::string& text, std::string& why) {
    size_t used = 0;
    for (const auto& [h, t] : files)
        if (h != hash) used += t.size();
    // A text already under this hash is not counted, since it will be replaced. With room 100, 30
    // bytes of other songs and 60 under this hash, a new text of 70 fits and one of 71 does not.
    if (used + text.size() > room) {
        why = "The song doesn't fit in the space left for songs; delete one to make room.";
        return false;
    }
    files[hash] = text;
    return true;
}

std::optional<std::string> MemoryShelf::Get(const std::string& hash) {
    auto it = files.find(hash);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> MemoryShelf::Hashes() {
    std::vector<std::string> out;
    for (const auto& [h, t] : files) out.push_back(h);
    return out;
}

bool TextShelf::Put(const std::string& hash, const std::string& text, std::string& why) {
    if (!IsHash(hash)) {
        why = "The song can't be kept: its name is not a song's.";
        return false;
    }
    // Sizes are compared in bytes, but the message shifts by 10 to give whole KB, rounded down:
    // 1,572,864 bytes reads as 1536 KB against a limit of 1024 KB.
    if (text.size() > kLargestSong) {
        why = "This song is too large to keep in the browser (" + std::to_string(text.size() >> 10) + " KB; a song may take " +
              std::to_string(kLargestSong >> 10) + " KB). A shorter or simpler file may fit.";
        return false;
    }
    size_t used = 0;
    for (const std::string& h : Hashes())
        if (h != hash) used += storage_.Length(prefix_ + h);
    // Three songs of the full 1 MiB fit exactly; a fourth is refused, while replacing one of the
    // three still passes.
    if (used + text.size() > kAllSongs) {
        why = "The song doesn't fit in the space left for songs; delete one to make room.";
        return false;
    }
    // The storage can refuse a text even within this shelf's own limits, so its answer is checked
    // too.
    if (!storage_.Set(prefix_ + hash, text)) {
        why = "The browser's storage is full, so the song can't be kept; delete a song to make room.";
        return false;
    }
    return true;
}

std::optional<std::string> TextShelf::Get(const std::string& hash) {
    if (!IsHash(hash)) return std::nullopt;
    return storage_.Get(prefix_ + hash);
}

void TextShelf::Remove(const std::string& hash) {
    if (IsHash(hash)) storage_.Remove(prefix_ + hash);
}

std::vector<std::string> TextShelf::Hashes() {
    std::vector<std::string> out;
    // The length is tested first, so substr never starts past the end, and other keys sharing the
    // prefix are skipped.
    for (const std::string& key : storage_.Keys(prefix_))
        if (key.size() == prefix_.size() + kHashDigits && IsHash(key.substr(prefix_.size()))) out.push_back(key.substr(prefix_.size()));
    std::sort(out.begin(), out.end());
    return out;
}

std::string MySongs::HashOf(std::string_view resource) {
    uint64_t h = 14695981039346656037ull;
    for (char c : resource) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, so every
        // platform gets the same hash. Changing this arithmetic would cut saved songs off from
        // their keys and make Load reject their charts.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char text[kHashDigits + 1];
    // Zero padding keeps small values at full width, which the shelves' length tests rely on.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string MySongs::Key(std::string_view family, const std::string& hash) {
    std::string k(family);
    k += hash;
    return k;
}

std::string MySongs::Add(const songimport::Imported& song, std::string& why) {
    if (!song.Ok()) {
        why = song.error;
        return "";
    }
    // The importer hands its chart's resource over with it; it is made again only when missing.
    const std::string resource = song.resource.empty() ? Base64Encode(ChartToJson(song.chart).dump()) : song.resource;
    const std::string hash = HashOf(resource);
    // Only the chart decides identity: importing it again under another name keeps the first name,
    // place and scores.
    if (store_.GetInt(Key(KEY_MYSONG, hash)) > 0) return hash;   // kept already
    // The document as Json would write it, its keys in order; the chart goes in as it is (Base64 needs no escapes),
    // so a big song is not copied and scanned again.
    const Json facts = {{"band", song.band}, {"bpm", song.bpm}, {"name", song.name}, {"seconds", song.seconds}};
    std::string text = facts.dump();
    const std::string chartMember = "\"chart\":\"" + resource + "\",";
    // The chart lands between "bpm" and "name", its alphabetical place. Quotes inside the band are
    // written escaped, so the search can't match there.
    text.insert(text.find("\"name\":"), chartMember);
    if (!shelf_.Put(hash, text, why)) return "";
    shelf_.facts[hash] = {song.name, song.band, song.seconds};
    int32_t place = 0;
    // Uses the highest place, not the number of songs: after deleting the second of three, places
    // 1 and 3 remain and the next song gets 4. A count would give 3 again.
    for (const MySong& s : List()) place = std::max(place, s.place);
    store_.SetInt(Key(KEY_MYSONG, hash), place + 1);
    return hash;
}

std::vector<MySong> MySongs::List() {
    std::vector<MySong> out;
    for (const auto& [key, value] : store_.All()) {
        const std::string_view k = key;
        // A key of another family that begins the same way is skipped, because what follows the
        // prefix is not a hash.
        if (!k.starts_with(KEY_MYSONG) || !IsHash(k.substr(KEY_MYSONG.size())) || value <= 0) continue;
        MySong s;
        s.hash = std::string(k.substr(KEY_MYSONG.size()));
        s.place = value;
        s.best = store_.GetInt(Key(KEY_MYSONG_HIGHTSCORE, s.hash));
        s.stars = store_.GetInt(Key(KEY_MYSONG_STAR, s.hash));
        MySongFacts facts;
        if (auto known = shelf_.facts.find(s.hash); known != shelf_.facts.end()) {
            facts = known->second;
        } else if (std::optional<std::string> text = shelf_.Get(s.hash)) {
            // With exceptions off, a bad text yields a value that is not an object. The song is
            // then still listed, with default facts, and these are not cached, so the next List
            // tries the shelf again.
            const Json doc = Json::parse(*text, nullptr, false);
            if (doc.is_object()) {
                if (doc.contains("name") && doc["name"].is_string()) facts.name = doc["name"].get<std::string>();
                if (doc.contains("band") && doc["band"].is_string()) facts.band = doc["band"].get<std::string>();
                if (doc.contains("seconds") && doc["seconds"].is_number()) facts.seconds = doc["seconds"].get<double>();
                shelf_.facts[s.hash] = facts;
            }
        }
        s.name = facts.name;
        s.band = facts.band;
        s.seconds = facts.seconds;
        out.push_back(std::move(s));
    }
    std::sort(out.begin(), out.end(), [](const MySong& a, const MySong& b) { return a.place < b.place; });
    return out;
}

MySongRecord MySongs::Load(const std::string& hash) {
    MySongRecord r;
    r.hash = hash;
    // The name its row shows, so a damaged file's line still says which song it is.
    if (auto known = shelf_.facts.find(hash); known != shelf_.facts.end()) r.name = known->second.name;
    auto fail = [&](ChartFault fault, std::string reason) {
        r.problem = {fault, std::move(reason), -1};
        // `reason` has been moved from by now, so the text is taken from the record.
        Log::Warn("my songs: " + hash + ": " + r.problem.reason + "; the song can't be played");
        return r;
    };
    if (store_.GetInt(Key(KEY_MYSONG, hash)) <= 0) return fail(ChartFault::Missing, "no such song");
    std::optional<std::string> text = shelf_.Get(hash);
    if (!text) return fail(ChartFault::Missing, "its chart is missing");
    const Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("chart") || !doc["chart"].is_string())
        return fail(ChartFault::NotJson, "its file is damaged");
    // Read before the hash and decode checks, so a song failing those still carries its name.
    if (doc.contains("name") && doc["name"].is_string()) r.name = doc["name"].get<std::string>();
    const std::string resource = doc["chart"].get<std::string>();
    // Rehashing catches a chart that was altered but still sits in valid JSON, before any
    // decoding.
    if (HashOf(resource) != hash) return fail(ChartFault::NotJson, "its chart does not match its name (damaged)");
    ChartParse p = ChartReader::Decode(resource);
    if (!p.Ok()) return fail(p.problem.fault, p.problem.reason);
    r.chart = std::move(p.chart);
    return r;
}

void MySongs::SetEndGame(const std::string& hash, int32_t score, int32_t star, bool original) {
    // A song without a place gets no score keys, so a deleted one leaves none behind.
    if (store_.GetInt(Key(KEY_MYSONG, hash)) <= 0) return;
    ProgressStore::Batch batch(store_);
    const std::string best = Key(KEY_MYSONG_HIGHTSCORE, hash), stars = Key(KEY_MYSONG_STAR, hash);
    if (score > store_.GetInt(best)) store_.SetInt(best, score);
    // The offset lets one integer rank both modes: one Challenge star is 4 and beats three
    // Original stars at 3, and a later Original 3 leaves the 4 in place.
    const int32_t code = original ? star : star + 3;
    if (code > store_.GetInt(stars)) store_.SetInt(stars, code);
}

// Challenge codes 4 to 6 pass as well, so the mode stays open once they replace the Original
// result.
bool MySongs::ChallengeOpen(const std::string& hash) { return BestStars(hash) >= 3; }
int32_t MySongs::BestScore(const std::string& hash) { return store_.GetInt(Key(KEY_MYSONG_HIGHTSCORE, hash)); }
int32_t MySongs::BestStars(const std::string& hash) { return store_.GetInt(Key(KEY_MYSONG_STAR, hash)); }

void MySongs::Delete(const std::string& hash) {
    {
        const std::string names[] = {Key(KEY_MYSONG, hash), Key(KEY_MYSONG_HIGHTSCORE, hash), Key(KEY_MYSONG_STAR, hash)};
        std::map<std::string, int32_t> all = store_.All();
        bool any = false;
        // The erase stands left of the ||; the other way round, the first hit would short-circuit
        // and leave the remaining keys in the map.
        for (const std::string& n : names) any = all.erase(n) > 0 || any;
        if (any) {
            // The store removes keys only as a whole: the rest is written back in the same batch.
            ProgressStore::Batch batch(store_);
            store_.DeleteAll();
            for (const auto& [key, value] : all) store_.SetInt(key, value);
        }
    }
    // Runs even when no key was found, so a chart left on its own is removed too.
    shelf_.Remove(hash);
    shelf_.facts.erase(hash);
}

int MySongs::ClearStrays() {
    int n = 0;
    // Hashes returns its own vector, so removing entries from the shelf does not disturb the loop.
    for (const std::string& h : shelf_.Hashes())
        if (store_.GetInt(Key(KEY_MYSONG, h)) <= 0) {
            shelf_.Remove(h);
            shelf_.facts.erase(h);
            ++n;
        }
    return n;
}

}  // namespace kf
