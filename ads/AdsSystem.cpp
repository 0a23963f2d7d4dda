// The promotion download (logo first, then the content text) and the install button.
#include "ads/AdsSystem.h"

#include "ads/PromoContent.h"
#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

void AdsSystem::OnEnable() {
    if (!isDownloadDone) StartRoutine(StartDownloadADS());
}

HttpOptions AdsSystem::Options(size_t maxBytes) const {
    HttpOptions o;
    o.maxBytes = maxBytes;
    o.timeoutSeconds = kTimeoutSeconds;
    o.maxImageSide = kLogoSide;
    o.extraCaFile = caFile;
    return o;
}

// Owned by the panel: deactivating it stops the routine, and the requests, locals of its frame, are released with
// it. Every early return releases them the same way.
Routine AdsSystem::StartDownloadADS() {
    HttpClient& http = Engine::Current().Http();
    HttpRequest logo = http.GetTexture(urlAds + nameLogo, Options(kLogoBytes));
    co_await Until([&logo] { return logo.isDone(); });
    if (logo.result() != HttpResult::Success) co_return;

    HttpRequest content = http.GetText(urlAds + nameContent, Options(kContentBytes));
    co_await Until([&content] { return content.isDone(); });
    if (content.result() != HttpResult::Success) co_return;

    std::string why;
    const auto parsed = PromoContent::Parse(content.text(), &why);
    if (!parsed) {
        Log::Warn("promotion content " + urlAds + nameContent + ": " + why + "; the panel keeps its own logo and name");
        co_return;
    }
    if (parsed->package != idRate) {
        if (adLogo) adLogo->texture = logo.texture();
        if (adName) {
            adName->richText = false;   // a downloaded name is shown as it stands, never as markup
            adName->SetText(parsed->name);
        }
        urlPackAge += parsed->package;
    } else {
        urlPackAge = urlPackAgeDefault;   // the file promotes this very game
    }
    isDownloadDone = true;
}

void AdsSystem::ButtonInstall() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    Engine::Current().app.OpenURL(isDownloadDone ? urlPackAge : urlPackAgeDefault);
}

}  // namespace kf
