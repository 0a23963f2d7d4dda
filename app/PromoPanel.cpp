// The cross-promotion panel's objects: a night panel, the logo on the left, the name and the install button beside it.
#include "app/PromoPanel.h"

#include <future>

#include "ads/AdsSystem.h"
#include "app/UiBuild.h"
#include "platform/Log.h"
#include "platform/PngImage.h"

namespace kf {

using namespace ui;

namespace {
const Color kNight = Color::Hex(0x140c2e);
constexpr const char* kDefaultLogo = "heads/head19";
constexpr const char* kDefaultName = "More music games";

struct LogoPixels {
    TexturePtr texture;
    std::string why;   // what went wrong when there is no texture
};

LogoPixels CutLogo(const std::string& file, SpriteFrame f) {
    LogoPixels out;
    if (TexturePtr sheet = LoadPng(file, 8192, &out.why)) out.texture = CropTexture(*sheet, f.x, f.y, f.w, f.h, kDefaultLogo);
    return out;
}

// A logo being decoded ahead for one engine's next panel.
struct PreparedLogo {
    const Engine* engine = nullptr;
    std::string file;
    std::future<LogoPixels> pixels;
};
PreparedLogo& Prepared() {
    static PreparedLogo prepared;
    return prepared;
}

// The scene's logo: a picture of the game's own sheets, copied into a texture as a downloaded logo would be.
TexturePtr DefaultLogo(Engine& e) {
    const Sprite sprite = e.sprites.Get(kDefaultLogo);
    const SpriteFrame* f = sprite.Frame();
    PreparedLogo& prepared = Prepared();
    LogoPixels logo;
    if (f && prepared.engine == &e && prepared.file == sprite.sheet->imageFile && prepared.pixels.valid()) {
        logo = prepared.pixels.get();
        prepared.engine = nullptr;
    } else if (f) {
        logo = CutLogo(sprite.sheet->imageFile, *f);
    }
    if (!f) return nullptr;
    if (!logo.texture)
        Log::Error(std::string("promotion panel: default logo ") + kDefaultLogo + ": " + logo.why + "; the logo stays blank");
    return logo.texture;
}
}  // namespace

void PrepareDefaultPromoLogo(Engine& e) {
    // Quietly: a missing logo is reported once, by the build.
    const std::string_view name(kDefaultLogo);
    const SpriteSheet* sheet = e.sprites.Sheet(name.substr(0, name.find('/')));
    const int index = sheet ? sheet->IndexOf(name.substr(name.find('/') + 1)) : -1;
    if (index < 0) return;
    PreparedLogo& prepared = Prepared();
    prepared.engine = &e;
    prepared.file = sheet->imageFile;
#ifdef __EMSCRIPTEN__
    // The page's pictures are read back on its main thread: the cut waits for the step that finishes it.
    constexpr auto kLaunch = std::launch::deferred;
#else
    constexpr auto kLaunch = std::launch::async;
#endif
    prepared.pixels = std::async(kLaunch, CutLogo, sheet->imageFile, sheet->frames[static_cast<size_t>(index)]);
}

void FinishDefaultPromoLogo() {
    if (Prepared().pixels.valid()) Prepared().pixels.wait();
}

AdsSystem* BuildPromoPanel(Engine& e, GameObject* parent, const PromoSettings& settings, Vector2 position) {
    GameObject* panel = Node(parent, "AdsSystem", {640, 280}, position, {0.5f, 0.5f}, false);
    Picture(panel, e.sprites.Get("menu/panel"));
    auto* ads = panel->AddComponent<AdsSystem>();
    ads->urlAds = settings.urlAds;
    ads->urlPackAgeDefault = settings.urlPackAgeDefault;
    ads->idRate = settings.idRate;
    ads->caFile = settings.caFile;

    auto* logo = Node(panel, "adLogo", {200, 200}, {-200, 0})->AddComponent<RawImage>();
    logo->raycastTarget = false;
    logo->texture = DefaultLogo(e);
    ads->adLogo = logo;

    // Room for four lines: a name of 64 characters in words fits; a short one sits in the middle.
    auto* name = Node(panel, "adName", {400, 140}, {95, 42})->AddComponent<Label>();
    name->fontSize = 28;
    name->richText = false;
    name->SetText(kDefaultName);
    ads->adName = name;

    GameObject* install = MakeButton(panel, "ButtonInstall", e.sprites.Get("rate/ratebutton"), {262, 76}, {95, -88},
                                     [ads] { ads->ButtonInstall(); });
    Text(Node(install, "Caption", {262, 76}), "INSTALL", 32, kNight);

    panel->SetActive(true);
    return ads;
}

}  // namespace kf
