// The browser build's progress store, built here against a simulated localStorage (a map of texts that can refuse
// writes or be missing, as a full or blocked browser storage does), since the browser build has no test runner.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/web/WebStore.cpp"

namespace {

// Compiles the store's source into this test and answers its storage calls from one global map, so
// a test can inspect the stored text, plant damaged text or make writes fail by setting a flag.
// The fixture empties that map and starts collecting log lines before each test. Tests change
// values through a store, then compare what it reports with what the map holds. A second store
// built on the same map stands for the next visit, because the map is what carries progress from
// one store to another.
struct SimulatedStorage {
    std::map<std::string, std::string> items;
    bool unusable = false;   // getItem throws: no storage for the page at all
    bool full = false;       // setItem throws: over the quota
    // Counts accepted writes only: a refused write returns before the increment, and removals are
    // not counted.
    int writes = 0;
};
SimulatedStorage g_storage;

}  // namespace

// Gives three distinct answers: the pointer value -1 when storage is unusable, null when the key
// is missing, and otherwise a malloc'ed copy that the caller has to free. Merging the first two
// would make a blocked storage look like a first visit.
extern "C" char* kfweb_storage_get(const char* key) {
    if (g_storage.unusable) return reinterpret_cast<char*>(intptr_t{-1});
    auto it = g_storage.items.find(key);
    if (it == g_storage.items.end()) return nullptr;
    char* p = static_cast<char*>(std::malloc(it->second.size() + 1));
    std::memcpy(p, it->second.c_str(), it->second.size() + 1);
    return p;
}

// Returns 1 when stored and 0 when refused. A refusal leaves the earlier text under the key as it
// was, which the full-storage test checks.
extern "C" int kfweb_storage_set(const char* key, const char* value) {
    if (g_storage.unusable || g_storage.full) return 0;
    g_storage.items[key] = value;
    ++g_storage.writes;
    return 1;
}

// The explicit length means the value needs no terminator and may contain zero bytes, whereas
// kfweb_storage_set stops at the first one.
extern "C" int kfweb_storage_put(const char* key, const char* value, int length) {
    if (g_storage.unusable || g_storage.full) return 0;
    g_storage.items[key] = std::string(value, static_cast<size_t>(length));
    ++g_storage.writes;
    return 1;
}

extern "C" void kfweb_storage_remove(const char* key) { g_storage.items.erase(key); }

// Joins the matching names with newlines, sorted because the map is. No match gives an empty text,
// while null is kept for unusable storage.
extern "C" char* kfweb_storage_keys(const char* prefix) {
    if (g_storage.unusable) return nullptr;
    std::string all;
    for (const auto& [k, v] : g_storage.items)
        if (k.rfind(prefix, 0) == 0) all += (all.empty() ? "" : "\n") + k;
    char* p = static_cast<char*>(std::malloc(all.size() + 1));
    std::memcpy(p, all.c_str(), all.size() + 1);
    return p;
}

// Measures bytes without copying the text. A missing key gives 0, the same as an empty text.
extern "C" double kfweb_storage_length(const char* key) {
    auto it = g_storage.items.find(key);
    return it == g_storage.items.end() ? 0 : static_cast<double>(it->second.size());
}

namespace kf {
namespace {

constexpr const char* kKey = "keyfall.progress";

class WebStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The storage is global and outlives each fixture, so flags and texts of the previous test
        // would otherwise leak into this one.
        g_storage = {};
        Log::SetEcho(false);
        Log::SetListener([this](LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // The listener captures this fixture, so it has to go before the fixture is destroyed; a
        // later log line would otherwise write into a dead vector.
        Log::SetListener({});
        Log::SetEcho(true);
    }
    // Parses the map's current text on every call, so it shows what is stored and not what a store
    // holds in memory. It throws when nothing has been stored under the key.
    static Json Stored() { return Json::parse(g_storage.items.at(kKey)); }
    std::vector<std::string> lines;
};

TEST_F(WebStoreTest, EveryWriteIsStoredBeforeItReturnsAndReadsBackInTheNextVisit) {
    {
        WebStore store;
        store.SetInt("KEY_LEVEL_HIGHTSCORE0", 1560);
        EXPECT_EQ(Stored()["KEY_LEVEL_HIGHTSCORE0"], 1560) << "stored at once, not at the end of the visit";
        store.SetInt("KEY_GOLD", -5);
        store.SetInt("KEY_LEVEL_HIGHTSCORE0", 1700);
    }
    WebStore again;
    EXPECT_EQ(again.GetInt("KEY_LEVEL_HIGHTSCORE0"), 1700);
    EXPECT_EQ(again.GetInt("KEY_GOLD"), -5);
    EXPECT_EQ(again.GetInt("never written"), 0);
    // Three writes but two keys: the second high score replaced the first.
    EXPECT_EQ(again.All().size(), 2u);
    again.DeleteAll();
    EXPECT_TRUE(WebStore().All().empty()) << "deleting everything is stored too";
}

TEST_F(WebStoreTest, ABatchLandsInOneWriteAndABatchLeftByAnExceptionLeavesTheStoredProgressAsItWas) {
    WebStore store;
    store.SetInt("KEY_GOLD", 10);
    // Taken after the first SetInt, so that write is not counted against the batch.
    const int writesBefore = g_storage.writes;
    {
        ProgressStore::Batch outer(store);
        store.SetInt("KEY_GOLD", 40);
        {
            ProgressStore::Batch inner(store);   // joins the outer one
            store.SetInt("KEY_LEVEL_STAR0", 3);
        }
        EXPECT_EQ(store.GetInt("KEY_GOLD"), 40) << "read back at once inside the batch";
        // The inner batch has already ended here, which proves that closing a nested batch does
        // not store anything by itself.
        EXPECT_EQ(Stored()["KEY_GOLD"], 10) << "nothing stored before the outermost batch ends";
        EXPECT_FALSE(Stored().contains("KEY_LEVEL_STAR0"));
    }
    EXPECT_EQ(g_storage.writes, writesBefore + 1) << "the batch is one write: all of it or none";
    EXPECT_EQ(Stored()["KEY_GOLD"], 40);
    EXPECT_EQ(Stored()["KEY_LEVEL_STAR0"], 3);

    const std::string before = g_storage.items.at(kKey);
    // The exception unwinds through the batch, so its destructor has to tell this exit from a
    // normal one and drop both the changed key and the new one.
    try {
        ProgressStore::Batch batch(store);
        store.SetInt("KEY_GOLD", 999);
        store.SetInt("KEY_NEW", 1);
        throw std::runtime_error("a rule failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_storage.items.at(kKey), before) << "the stored text is untouched";
    EXPECT_EQ(store.GetInt("KEY_GOLD"), 40) << "and the run's values are back to before the batch";
    EXPECT_EQ(store.GetInt("KEY_NEW"), 0);
}

TEST_F(WebStoreTest, UnreadableProgressIsKeptAsideUnderAFreeNameAndTheStoreStartsFresh) {
    // Covers text that is not JSON, valid JSON whose top level is not an object, and an object cut
    // off before its closing brace.
    for (const char* text : {"not json at all", "[1, 2, 3]", "42", "", "{\"KEY_GOLD\": 5"}) {
        SCOPED_TRACE(text);
        g_storage = {};
        lines.clear();
        g_storage.items[kKey] = text;
        // An earlier damaged copy under the first free name is never written over.
        const std::string first = std::string(kKey) + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        g_storage.items[first] = "an older damaged copy";
        WebStore store;
        EXPECT_TRUE(store.All().empty());
        EXPECT_EQ(g_storage.items.at(first), "an older damaged copy");
        // With the first name taken, the copy is expected under the same name plus "-1".
        const auto aside = g_storage.items.find(first + "-1");
        ASSERT_NE(aside, g_storage.items.end());
        EXPECT_EQ(aside->second, text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("kept aside as " + first + "-1"), std::string::npos) << lines[0];
        store.SetInt("KEY_GOLD", 7);
        EXPECT_EQ(WebStore().GetInt("KEY_GOLD"), 7) << "the fresh store is stored as usual";
    }
}

TEST_F(WebStoreTest, StoredValuesThatAreNot32BitIntegersReadAsTheNearestOneOrAsMissing) {
    struct Case {
        const char* json;
        std::optional<int32_t> read;   // nothing: read as a missing key
    };
    // Fractions are cut toward zero (1.9 gives 1, -1.9 gives -1) and values out of range stop at
    // the limit: 3000000000 gives 2147483647. The largest unsigned 64-bit number must do so too,
    // not wrap round to -1. Strings, booleans, null and objects are not converted, not even "12".
    const Case cases[] = {
        {"7", 7},
        {"-2147483648", INT32_MIN},
        {"1.9", 1},
        {"-1.9", -1},
        {"3000000000", INT32_MAX},
        {"-1e12", INT32_MIN},
        {"18446744073709551615", INT32_MAX},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        g_storage = {};
        lines.clear();
        g_storage.items[kKey] = std::string("{\"KEY_OK\": 3, \"KEY_X\": ") + c.json + "}";
        WebStore store;
        EXPECT_EQ(store.GetInt("KEY_OK"), 3) << "the other keys are read as they are";
        EXPECT_EQ(store.All().count("KEY_X"), c.read ? 1u : 0u);
        EXPECT_EQ(store.GetInt("KEY_X"), c.read.value_or(0));
        // Exact means that the stored text equals the number read: "7" does and logs nothing,
        // while "1.9" reads as 1 and so must log one line.
        const bool exact = c.read && std::string(c.json) == std::to_string(*c.read);
        EXPECT_EQ(lines.size(), exact ? 0u : 1u) << "one line for a key that is not read as stored";
    }
}

TEST_F(WebStoreTest, AStorageThatRefusesWritesOrIsMissingKeepsTheRunsProgressInMemoryAndSaysSoOnce) {
    g_storage.items[kKey] = "{\"KEY_GOLD\": 100}";
    g_storage.full = true;
    {
        WebStore store;
        EXPECT_EQ(store.GetInt("KEY_GOLD"), 100) << "what was stored still shows";
        store.SetInt("KEY_GOLD", 150);
        store.SetInt("KEY_GOLD", 200);
        EXPECT_EQ(store.GetInt("KEY_GOLD"), 200) << "the run keeps its changes";
        EXPECT_EQ(lines.size(), 1u) << "said once, not once a write";
        EXPECT_EQ(g_storage.items.at(kKey), "{\"KEY_GOLD\": 100}") << "the stored progress is not damaged";
        EXPECT_EQ(store.Problem(), ProgressStore::SaveProblem::StorageFull) << "the menu says so";
        // Room again: the next write stores the whole map, this visit's changes with it.
        g_storage.full = false;
        store.SetInt("KEY_GEM", 1);
        EXPECT_EQ(store.Problem(), ProgressStore::SaveProblem::None);
        // Compared as parsed JSON, so spacing and key order do not matter. KEY_GOLD is 200
        // although its own writes were refused, since the later KEY_GEM write carried it along.
        EXPECT_EQ(Stored(), (Json{{"KEY_GOLD", 200}, {"KEY_GEM", 1}}));
    }
    g_storage = {};
    g_storage.unusable = true;
    // Clears the line from the first half, so the count below belongs to the unusable storage
    // alone.
    lines.clear();
    WebStore store;
    store.SetInt("KEY_GOLD", 5);
    EXPECT_EQ(store.GetInt("KEY_GOLD"), 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("this visit only"), std::string::npos) << lines[0];
    EXPECT_EQ(store.Problem(), ProgressStore::SaveProblem::ReadOnly);
}

// The page's texts beside the progress: read back, listed by prefix, measured, removed; a refused write says so.
TEST_F(WebStoreTest, PageTextsAreKeptUnderTheirOwnKeysBesideTheProgress) {
    WebStore store;
    store.SetInt("KEY_GOLD", 5);
    PageTexts texts;
    EXPECT_TRUE(texts.Set("keyfall.song.00000000000000a1", "one"));
    EXPECT_TRUE(texts.Set("keyfall.song.00000000000000b2", "three"));
    EXPECT_EQ(texts.Get("keyfall.song.00000000000000a1"), "one");
    EXPECT_EQ(texts.Length("keyfall.song.00000000000000b2"), 5u);
    // The progress key does not start with this prefix, so it must not be listed although it sits
    // in the same storage.
    EXPECT_EQ(texts.Keys("keyfall.song."), (std::vector<std::string>{"keyfall.song.00000000000000a1", "keyfall.song.00000000000000b2"}));
    texts.Remove("keyfall.song.00000000000000a1");
    EXPECT_FALSE(texts.Get("keyfall.song.00000000000000a1"));
    g_storage.full = true;
    EXPECT_FALSE(texts.Set("keyfall.song.00000000000000c3", "x"));
    EXPECT_EQ(Stored()["KEY_GOLD"], 5) << "the progress is untouched by the texts";
}

}  // namespace
}  // namespace kf
