// The product's settings: store package ids, the privacy-policy address, the cross-promotion address and the ad
// units, read once at start from config/product.json. A missing or broken file is one log line and the built-in values.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kf {

struct ProductSettings {
    // Store and policy.
    std::string idRate = "com.keyfall.game";
    std::string urlPolicy = "https://keyfall-games.example/privacy-policy.html";
    // The browser build's store: a product's page is this address followed by its package (store.urlBrowserStore,
    // optional; an https address). A browser cannot follow market: addresses, so it is given these instead.
    std::string urlBrowserStore = "https://play.google.com/store/apps/details?id=";
    // Cross-promotion: the base address of its files (https, ending with "/") and the default promoted product.
    std::string urlAds = "https://promo.keyfall-games.example/crosspromo/";
    std::string urlPackAgeDefault = "market://details?id=com.keyfall.pianostudio";
    // Ad units, the registered test device (empty for none) and the keyword of every ad request.
    std::string ID_Open_OFC = "kf-sim-7734/app-open/portrait-01";
    std::string ID_Banner_OFC = "kf-sim-7734/banner/bottom-01";
    std::string ID_Inter_OFC = "kf-sim-7734/interstitial/results-01";
    std::string ID_Reward_OFC = "kf-sim-7734/rewarded/rewards-01";
    std::string IDDevice = "KF-TEST-DEVICE-5F3A9C21";
    std::string keyword = "piano music";

    bool operator==(const ProductSettings&) const = default;

    // The settings file is read only when it is a regular file of at most this size.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // The settings of a file; on any fault one log line (the file, what is wrong) and the built-in values. Anything
    // but a regular file (a FIFO, a device, a folder) or a file over kMaxFileBytes is not read at all.
    [[nodiscard]] static ProductSettings Load(const std::filesystem::path& file);
    // The same for a file's text; `name` is what the log line calls it.
    [[nodiscard]] static ProductSettings Parse(std::string_view text, const std::string& name);
    // KEYFALL_PRODUCT from the environment, else config/product.json beside the assets folder, else the one beside
    // the default assets folder.
    [[nodiscard]] static std::filesystem::path DefaultFile(const std::filesystem::path& assetsRoot);
};

// The address a browser can follow for `url`: a store page "market://details?id=PACKAGE[&...]" becomes
// `browserStore` + PACKAGE; every other address, and a store page whose package is not a package name, is left as it is.
[[nodiscard]] std::string BrowserAddress(std::string_view url, std::string_view browserStore);

}  // namespace kf
