// The cross-promotion panel: downloads another app's logo and name over HTTPS and opens its store page. Until a
// download succeeds the panel keeps its scene logo and name, and the button opens the default product.
#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Routine.h"

namespace kf {

class RawImage;
class Label;

class AdsSystem : public Component, public Singleton<AdsSystem> {
public:
    // Settings.
    std::string urlAds;              // base address of the promotion files: https, ending with "/"
    std::string urlPackAgeDefault;   // store page of the default product: "market://details?id=" + its package
    std::string idRate;              // this game's own store package
    std::string caFile;              // a CA trusted besides the system's store (a test server's), or empty

    std::string nameLogo = "ad_logo.png";
    std::string nameContent = "ad_content.txt";
    std::string urlPackAge = "market://details?id=";

    // Designer-set.
    RawImage* adLogo = nullptr;
    Label* adName = nullptr;

    bool isDownloadDone = false;

    // Limits of the two downloads.
    static constexpr size_t kLogoBytes = 1u << 20;
    static constexpr size_t kContentBytes = 16u << 10;
    static constexpr double kTimeoutSeconds = 10;
    static constexpr int kLogoSide = 2048;

    void ButtonInstall();

protected:
    void OnEnable() override;

private:
    Routine StartDownloadADS();
    [[nodiscard]] HttpOptions Options(size_t maxBytes) const;
};

}  // namespace kf
