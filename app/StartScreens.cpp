// The loading screen, the transitions' overlay and the menu stand-in, with their designer values.
#include "app/StartScreens.h"

#include "app/UiBuild.h"
#include "catalogue/DataManager.h"
#include "platform/Log.h"
#include "shell/LOADOPEN.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"

namespace kf {

using namespace ui;

namespace {
const Color kNight = Color::Hex(0x140c2e);
const Color kSoftText = Color::Hex(0xc9c3ff);

// Shows the selected level on the stand-in's play panel each time the menu is shown.
class MenuStandInFill : public Component {
public:
    Label* txtNameSong = nullptr;
protected:
    void OnEnable() override {
        DataManager* data = DataManager::instance;
        if (!txtNameSong || !data || data->listLevels.empty()) return;
        const InfoLevelPL info = data->GetInfoSongPL();
        txtNameSong->SetText(info.nameSong);
    }
};
}  // namespace

Loader* BuildLoader(Engine&, GameObject* canvas) {
    GameObject* o = Fill(canvas, "Loader", false);
    auto* loader = o->AddComponent<Loader>();
    // Opaque night blue rather than black: a fade through it reads as the game's own, not as a blank screen.
    loader->imgLoader = Picture(o, {}, kNight, true);   // takes every tap while a transition runs
    o->SetActive(true);
    return loader;
}

LOADOPEN* BuildLoadingScreen(Engine& e, GameObject* canvas) {
    GameObject* root = Fill(canvas, "LOADOPEN", false);
    auto* loading = root->AddComponent<LOADOPEN>();
    loading->cgLoadOpen = root->AddComponent<CanvasGroup>();
    Picture(root, e.sprites.Get("playbg/sky0"), Color::White(), true);
    Picture(Node(root, "Logo", {560, 560}, {0, 200}), e.sprites.Get("loading/logo"));
    GameObject* frame = Node(root, "BarFrame", {560, 56}, {0, -300});
    Picture(frame, e.sprites.Get("loading/barframe"));
    Image* bar = Picture(Node(frame, "BarLoadOnGame", {540, 40}), e.sprites.Get("loading/barfill"));
    bar->filled = true;
    bar->fillMethod = FillMethod::Horizontal;
    bar->fillAmount = 0;
    loading->BarLoadOnGame = bar;
    loading->txtLoading = Text(Node(root, "txtLoading", {560, 60}, {0, -370}), LOADOPEN::LabelFor(0), 36, kSoftText);
    root->SetActive(true);
    return loading;
}

GameObject* BuildMenuStandIn(Engine& e, GameObject* canvas) {
    GameObject* root = Fill(canvas, "MENUGAME", false);
    Picture(root, e.sprites.Get("playbg/sky0"), Color::White(), true);
    Picture(Node(root, "Logo", {420, 420}, {0, 300}), e.sprites.Get("loading/logo"));
    GameObject* panel = Node(root, "PanelPlaying", {640, 300}, {0, -200});
    Picture(panel, e.sprites.Get("menu/panel"));
    auto* fill = root->AddComponent<MenuStandInFill>();
    Text(Node(panel, "Hint", {560, 40}, {0, 105}), "Last played", 28, kSoftText);
    fill->txtNameSong = Text(Node(panel, "txtNameSong", {580, 60}, {0, 55}), "", 34);
    MakeButton(panel, "ButtonPlaying", e.sprites.Get("menu/play"), {300, 110}, {0, -60}, [] {
        if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
        if (Loader::instance) Loader::instance->LoadToPlay();
    });
    return root;
}

}  // namespace kf
