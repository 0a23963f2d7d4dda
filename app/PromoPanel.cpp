// The cross-promotion panel's objects: a night panel, the logo on the left, the name and the install button beside it.
#include "app/PromoPanel.h"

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

// The scene's logo: a picture of the game's own sheets, copied into a texture as a downloaded logo would be.
TexturePtr DefaultLogo(Engine& e) {
    const Sprite sprite = e.sprites.Get(kDefaultLogo);
    const SpriteFrame* f = sprite.Frame();
    if (!f) return nullptr;
    std::string why;
    TexturePtr sheet = LoadPng(sprite.sheet->imageFile, 8192, &why);
    if (!sheet) {
        Log::Error(std::string("promotion panel: default logo ") + kDefaultLogo + ": " + why + "; the logo stays blank");
        return nullptr;
    }
    return CropTexture(*sheet, f->x, f->y, f->w, f->h, kDefaultLogo);
}
}  // namespace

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
