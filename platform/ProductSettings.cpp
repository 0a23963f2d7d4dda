// Reading and checking the product settings file.
#include "platform/ProductSettings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/SmallFile.h"

namespace kf {

namespace {

// Turns the text of a JSON settings file into a ProductSettings, all or nothing. Load reads the
// file and hands its text to Parse, which has Check walk the table of required fields, copy each
// string across and then test the addresses. A fault at any step becomes one log line and a
// default-constructed result. DefaultFile picks the path to load, and BrowserAddress rewrites
// store pages; both work apart from that path.
struct Field {
    const char* section;
    const char* key;
    std::string ProductSettings::*member;
    // An empty string is accepted, but the key itself must still be present and hold a string.
    bool mayBeEmpty;
};

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields{
        {"store", "idRate", &ProductSettings::idRate, false},
        {"store", "urlPolicy", &ProductSettings::urlPolicy, false},
        {"promotion", "urlAds", &ProductSettings::urlAds, false},
        {"promotion", "urlPackAgeDefault", &ProductSettings::urlPackAgeDefault, false},
        {"ads", "ID_Open_OFC", &ProductSettings::ID_Open_OFC, false},
        {"ads", "ID_Banner_OFC", &ProductSettings::ID_Banner_OFC, false},
        {"ads", "ID_Inter_OFC", &ProductSettings::ID_Inter_OFC, false},
        {"ads", "ID_Reward_OFC", &ProductSettings::ID_Reward_OFC, false},
        {"ads", "IDDevice", &ProductSettings::IDDevice, true},
        {"ads", "keyword", &ProductSettings::keyword, false},
    };
    return fields;
}

// What is wrong with the document, or empty; fills `out` as it goes.
std::string Check(const Json& doc, ProductSettings& out) {
    if (!doc.is_object()) return "it is not a JSON object";
    for (const Field& f : Fields()) {
        const std::string where = std::string(f.section) + "." + f.key;
        // Tested before the lookup below, because operator[] on a const Json must not be given a
        // missing key.
        if (!doc.contains(f.section) || !doc[f.section].is_object()) return std::string("section \"") + f.section + "\" is missing";
        const Json& section = doc[f.section];
        if (!section.contains(f.key)) return where + " is missing";
        if (!section[f.key].is_string()) return where + " is not a string";
        std::string value = section[f.key].get<std::string>();
        if (value.empty() && !f.mayBeEmpty) return where + " is empty";
        out.*f.member = std::move(value);
    }
    // Optional, so the built-in address stays when the key is absent. The loop has already proved
    // that "store" is an object.
    if (const Json& store = doc["store"]; store.contains("urlBrowserStore")) {
        if (!store["urlBrowserStore"].is_string() || !store["urlBrowserStore"].get<std::string>().starts_with("https://"))
            return "store.urlBrowserStore is not an https address";
        out.urlBrowserStore = store["urlBrowserStore"].get<std::string>();
    }
    if (!out.urlPolicy.starts_with("https://")) return "store.urlPolicy is not an https address";
    if (!out.urlAds.starts_with("https://") || !out.urlAds.ends_with("/"))
        return "promotion.urlAds is not an https address ending with \"/\"";
    // The prefix is 20 characters long, so a size of 20 is the bare prefix with no package after
    // it.
    if (!out.urlPackAgeDefault.starts_with("market://details?id=") || out.urlPackAgeDefault.size() <= 20)
        return "promotion.urlPackAgeDefault is not a store page (market://details?id=...)";
    return {};
}

}  // namespace

ProductSettings ProductSettings::Load(const std::filesystem::path& file) {
    std::string why;
    const std::optional<std::string> text = ReadSmallFile(file, kMaxFileBytes, why);
    if (!text) {
        Log::Warn("product settings " + file.string() + " cannot be read (" + (why.empty() ? "there is no such file" : why) +
                  "); the built-in settings are used");
        return {};
    }
    return Parse(*text, file.string());
}

ProductSettings ProductSettings::Parse(std::string_view text, const std::string& name) {
    // With exceptions turned off, a syntax error comes back as a discarded value instead of a
    // throw.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        Log::Warn("product settings " + name + " is not valid JSON; the built-in settings are used");
        return {};
    }
    ProductSettings read;
    // Check may have filled some members before it met the fault, so `read` is dropped whole
    // rather than returned half from the file and half built in.
    if (const std::string fault = Check(doc, read); !fault.empty()) {
        Log::Warn("product settings " + name + ": " + fault + "; the built-in settings are used");
        return {};
    }
    return read;
}

std::string BrowserAddress(std::string_view url, std::string_view browserStore) {
    constexpr std::string_view kStorePage = "market://details?id=";
    if (!url.starts_with(kStorePage)) return std::string(url);
    std::string_view package = url.substr(kStorePage.size());
    package = package.substr(0, package.find('&'));
    // The emptiness test is needed because all_of is true for an empty range.
    const bool name = !package.empty() && std::all_of(package.begin(), package.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    });
    if (!name) return std::string(url);
    return std::string(browserStore) + std::string(package);
}

std::filesystem::path ProductSettings::DefaultFile(const std::filesystem::path& assetsRoot) {
    // Taken without checking that it exists, so a wrong path shows up as Load's warning, not as a
    // fall back to the other places.
    if (const char* env = std::getenv("KEYFALL_PRODUCT"); env && *env) return env;
    std::filesystem::path root = assetsRoot;
    if (!root.has_filename()) root = root.parent_path();   // "assets/" names the same folder as "assets"
    // For "/opt/kf/assets" this is "/opt/kf/config/product.json"; for a bare "assets" the parent
    // is empty and the path is relative to the working directory.
    const std::filesystem::path beside = root.parent_path() / "config" / "product.json";
    std::error_code ec;
    // The error_code overload does not throw; a failed lookup counts as absent.
    if (std::filesystem::exists(beside, ec)) return beside;
    return Resources::DefaultRoot().parent_path() / "config" / "product.json";
}

}  // namespace kf
