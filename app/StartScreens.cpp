// The loading screen and the transitions' overlay, with their designer values.
#include "app/StartScreens.h"

#include "app/Decorations.h"
#include "app/UiBuild.h"
#include "shell/LOADOPEN.h"
#include "shell/Loader.h"

namespace kf {

using namespace ui;

namespace {
const Color kNight = Color::Hex(0x140c2e);
const Color kSoftText = Color::Hex(0xc9c3ff);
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
    Picture(root, e.sprites.Get("sky0/sky"), Color::White(), true);
    deco::Cloud(e, root, "Cloud0", {-260, 520}, 0.f);
    deco::Cloud(e, root, "Cloud1", {-380, -120}, 0.8f, 1.3f);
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

}  // namespace kf
