// The product settings file that the ad controller (and the store links and promotion) read at start, and the
// command line's ad network settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/AppOptions.h"
#include "platform/Json.h"
#include "platform/ProductSettings.h"
#include "support/HostileFiles.h"
#include "support/TestEngine.h"

namespace kf::test {
namespace {

// Checks how product settings are found, read and refused, how store links are turned into browser
// addresses, and which ad settings the command line accepts. Most tests start from the complete
// settings of Valid(), write them into a folder that lasts as long as its TempDir, and load them
// while a LogCapture collects what is logged. A refused file must leave settings equal to a
// default-constructed ProductSettings, so a partly applied file fails the comparison too.
struct TempDir {
    std::filesystem::path root;
    TempDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/keyfall-settings-XXXXXX";
        root = mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((root / name).parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a caller opens it.
        std::ofstream(root / name) << text;
        return root / name;
    }
};

// Loads without a log line as it stands: IDDevice may be empty, and store.urlBrowserStore is left
// out because it is optional. Tests that need a fault or an extra key change their own copy.
Json Valid() {
    return Json{{"store", {{"idRate", "org.example.tiles"}, {"urlPolicy", "https://tiles.example/policy"}}},
                {"promotion", {{"urlAds", "https://cdn.tiles.example/promo/"}, {"urlPackAgeDefault", "market://details?id=org.example.other"}}},
                {"ads",
                 {{"ID_Open_OFC", "o"}, {"ID_Banner_OFC", "b"}, {"ID_Inter_OFC", "i"}, {"ID_Reward_OFC", "r"}, {"IDDevice", ""},
                  {"keyword", "songs"}}}};
}

TEST(ProductSettings, TheShippedFileReadsWithoutComplaint) {
    LogCapture log;
    const auto file = ProductSettings::DefaultFile(KF_ASSETS_DIR);
    EXPECT_EQ(file, std::filesystem::path(KF_SOURCE_DIR) / "config" / "product.json");
    const ProductSettings s = ProductSettings::Load(file);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_TRUE(s.urlPolicy.starts_with("https://"));
    EXPECT_TRUE(s.urlAds.ends_with("/"));
    EXPECT_FALSE(s.ID_Reward_OFC.empty());
}

// A settings path that is not a plain small file: the start goes on at once with the built-in settings and one log
// line, never waiting on a FIFO nor reading an endless device.
TEST(ProductSettings, AFileThatIsNotASmallRegularFileIsNotReadAndTheStartGoesOn) {
    for (const HostileFile& c : kHostileFiles) {
        SCOPED_TRACE(c.name);
        // A new folder for each kind, so c.make finds the path free.
        TempDir dir;
        const auto file = dir.root / "product.json";
        c.make(file);
        // The conditions are folded into the one bool the lambda returns; an empty string from
        // InChild is the pass.
        const std::string fault = InChild(10, [&] {
            LogCapture log;
            const bool builtIn = ProductSettings::Load(file) == ProductSettings{};
            return builtIn && log.lines.size() == 1 && log.Contains(file.string()) && log.Contains(c.why) &&
                   log.Contains("the built-in settings are used");
        });
        EXPECT_EQ(fault, "");
    }
}

TEST(ProductSettings, AGoodFileGivesItsValues) {
    TempDir dir;
    LogCapture log;
    const ProductSettings s = ProductSettings::Load(dir.Write("product.json", Valid().dump()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(s.idRate, "org.example.tiles");
    EXPECT_EQ(s.urlPolicy, "https://tiles.example/policy");
    EXPECT_EQ(s.urlAds, "https://cdn.tiles.example/promo/");
    EXPECT_EQ(s.urlPackAgeDefault, "market://details?id=org.example.other");
    EXPECT_EQ(s.ID_Open_OFC, "o");
    EXPECT_EQ(s.ID_Reward_OFC, "r");
    EXPECT_EQ(s.IDDevice, "") << "no registered test device";
    EXPECT_EQ(s.keyword, "songs");
}

TEST(ProductSettings, ABrokenFileIsOneLineAndTheBuiltInSettings) {
    // Each change is made to a fresh copy, so a case differs from a good file in one point and the
    // logged reason can only come from that point.
    auto with = [](auto change) {
        Json j = Valid();
        change(j);
        return j.dump();
    };
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not JSON", "{ \"store\": ", "is not valid JSON"},
        {"not an object", "[1, 2]", "it is not a JSON object"},
        {"no section", with([](Json& j) { j.erase("ads"); }), "section \"ads\" is missing"},
        {"no key", with([](Json& j) { j["ads"].erase("keyword"); }), "ads.keyword is missing"},
        {"not a string", with([](Json& j) { j["store"]["idRate"] = 7; }), "store.idRate is not a string"},
        {"empty unit", with([](Json& j) { j["ads"]["ID_Inter_OFC"] = ""; }), "ads.ID_Inter_OFC is empty"},
        {"plain http", with([](Json& j) { j["store"]["urlPolicy"] = "http://tiles.example/policy"; }), "not an https address"},
        {"no slash", with([](Json& j) { j["promotion"]["urlAds"] = "https://cdn.tiles.example/promo"; }), "ending with \"/\""},
        {"no store page", with([](Json& j) { j["promotion"]["urlPackAgeDefault"] = "https://x.example"; }), "not a store page"},
        {"browser store not https", with([](Json& j) { j["store"]["urlBrowserStore"] = "market://details?id="; }),
         "store.urlBrowserStore is not an https address"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.Write("product.json", c.text);
        LogCapture log;
        const ProductSettings s = ProductSettings::Load(file);
        // Stops the test here if the count is wrong, because the next checks read lines[0].
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_NE(log.lines[0].find(c.says), std::string::npos) << c.name << ": " << log.lines[0];
        EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << "names the file";
        EXPECT_NE(log.lines[0].find("built-in settings"), std::string::npos);
        EXPECT_EQ(s, ProductSettings{}) << c.name << ": all built-in, none half read";
    }
    // A file that does not exist takes the same way out, but with a reason of its own.
    TempDir dir;
    LogCapture log;
    EXPECT_EQ(ProductSettings::Load(dir.root / "missing.json"), ProductSettings{});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cannot be read"), std::string::npos);
}

TEST(ProductSettings, TheBrowserBuildFollowsStorePagesAtTheBrowserStore) {
    Json j = Valid();
    j["store"]["urlBrowserStore"] = "https://store.example/app?id=";
    const ProductSettings s = ProductSettings::Parse(j.dump(), "product.json");
    EXPECT_EQ(s.urlBrowserStore, "https://store.example/app?id=");
    // Without the key, the address equals the built-in one.
    EXPECT_EQ(ProductSettings::Parse(Valid().dump(), "product.json").urlBrowserStore, ProductSettings{}.urlBrowserStore)
        << "optional: the built-in store when the file names none";
    // Only a details link with a plain id is rewritten: the id is cut at the "&", so
    // "&referrer=menu" is dropped, and then appended to the store address. An empty id, an id with
    // slashes, a search link and an https address come back unchanged.
    const struct {
        const char* url;
        const char* followed;
    } cases[] = {
        {"market://details?id=org.example.tiles", "https://store.example/app?id=org.example.tiles"},
        {"market://details?id=com.keyfall.game&referrer=menu", "https://store.example/app?id=com.keyfall.game"},
        {"https://tiles.example/policy", "https://tiles.example/policy"},
        {"market://details?id=", "market://details?id="},
        {"market://details?id=a/../b", "market://details?id=a/../b"},
        {"market://search?q=tiles", "market://search?q=tiles"},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserAddress(c.url, s.urlBrowserStore), c.followed) << c.url;
}

// Goes from the weakest claim to the strongest: the environment variable wins over a file beside
// the given assets folder, and that one over the file beside the default assets.
TEST(ProductSettings, FoundBesideTheAssetsFolderOrNamedByTheEnvironment) {
    TempDir dir;
    const auto beside = dir.Write("config/product.json", Valid().dump());
    std::filesystem::create_directories(dir.root / "assets");
    EXPECT_EQ(ProductSettings::DefaultFile(dir.root / "assets"), beside);
    // A path ending in a slash has the folder itself as its parent_path, so this spelling could
    // miss the config folder next to it.
    EXPECT_EQ(ProductSettings::DefaultFile(dir.root / "assets/"), beside);
    TempDir bare;
    EXPECT_EQ(ProductSettings::DefaultFile(bare.root / "assets"), std::filesystem::path(KF_SOURCE_DIR) / "config" / "product.json")
        << "else the one beside the default assets";
    ::setenv("KEYFALL_PRODUCT", "/somewhere/else.json", 1);
    // The named path is returned although the test wrote no file there. EXPECT rather than ASSERT
    // lets a failure still reach the unsetenv, so the variable does not leak into later tests.
    EXPECT_EQ(ProductSettings::DefaultFile(dir.root / "assets"), "/somewhere/else.json");
    ::unsetenv("KEYFALL_PRODUCT");
}

std::optional<AppOptions> ParseArgs(std::vector<std::string> args, std::string& error) {
    // The program's name takes argv[0]. It goes in before the pointers are collected, since an
    // insert can move the strings they point into.
    args.insert(args.begin(), "keyfall");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return AppOptions::Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(AdsOptions, TheCommandLineTakesNetworkSettingsAndASettingsFile) {
    std::string error;
    auto o = ParseArgs({"--ads", "fill=0.9,latency=0.4,init=yes,earn=yes,watch=5", "--product", "/tmp/p.json"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->ads, "fill=0.9,latency=0.4,init=yes,earn=yes,watch=5");
    EXPECT_EQ(o->product, "/tmp/p.json");
    // A value out of range, an unknown name, and a name without a value.
    for (const char* bad : {"fill=2", "speed=1", "latency"}) {
        // Cleared so that the message of the previous round cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(ParseArgs({"--ads", bad}, error)) << bad;
        EXPECT_TRUE(error.starts_with("--ads: ")) << error;
    }
    // Here the option comes last, with no value after it.
    EXPECT_FALSE(ParseArgs({"--ads"}, error));
    EXPECT_NE(error.find("--ads needs"), std::string::npos);
}

}  // namespace
}  // namespace kf::test
