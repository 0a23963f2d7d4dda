// Builders of the decorative pieces, with their designer values.
#include "app/Decorations.h"

#include "ads/AdsManager.h"
#include "app/UiBuild.h"
#include "platform/Particles.h"
#include "shell/CloudController.h"
#include "shell/GlassButton.h"
#include "shell/LoadingIap.h"
#include "shell/ParticeControl.h"
#include "shell/ScaleButton.h"
#include "shell/UiTablet.h"
#include "shell/UiTaiTho.h"

namespace kf {

using namespace ui;

namespace deco {

namespace {
// The colours of the effects, by row of their sheet animation: gold, pink, blue, white.
const std::vector<Color> kEffectRows{Color::Hex(0xffd34d), Color::Hex(0xff6fb5), Color::Hex(0x6fd8ff), Color::White()};
}  // namespace

// `scale` changes the cloud's size and not its position: 0.5 gives 150 by 70 units at the same
// `pos`. The picture starts with alpha 0, so the cloud is unseen until its controller fades it in.
GameObject* Cloud(Engine& e, GameObject* parent, const std::string& name, Vector2 pos, float delay, float scale) {
    GameObject* o = Node(parent, name, Vector2{300, 140} * scale, pos);
    o->ornament = true;
    Image* img = Picture(o, e.sprites.Get("effects/cloud"), Color::White().WithAlpha(0.f));
    img->sliced = false;
    auto* cloud = o->AddComponent<CloudController>();
    cloud->imgCloud = img;
    cloud->timeDelay = delay;
    return o;
}

// Everything is measured from the button's size at this moment, so size the button first; a later
// resize is not followed. A button 200 wide gets a glint 36 wide starting 64 left of the middle;
// one 100 wide gets 25, starting 25 left.
void Glint(Engine& e, GameObject* button) {
    const Vector2 size = button->Size();
    const float w = std::min(36.f, size.x / 4);
    // From the left edge to the right one, inside the button.
    // Short enough that its turned ends stay on the button's face.
    GameObject* g = Node(button, "Glint", {w, size.y * 0.62f}, {-(size.x / 2 - w), 0});
    // The lean makes the strip taller on screen: on a 200 by 80 button the 36 by 49.6 strip spans
    // about 58 units in height, still within the 80. Raising the 0.62 or the angle eats into that
    // margin.
    g->localRotation = -18.f;
    g->ornament = true;
    Image* img = Picture(g, e.sprites.Get("effects/glint"), Color::White().WithAlpha(0.55f));
    img->sliced = false;
    g->AddComponent<GlassButton>();
}

void Pulse(GameObject* button) {
    button->AddComponent<ScaleButton>();
    button->ornament = true;
}

// The spinner is half the button's shorter side and keeps 10 units from the right edge. For a 200
// by 80 button it is 40 across and centred at x = 70, so it ends at 90 of the 100. As in Glint,
// the button needs its size beforehand.
void AdSpinner(Engine& e, GameObject* button) {
    const Vector2 size = button->Size();
    const float side = std::min(size.x, size.y) * 0.5f;
    GameObject* spin = Node(button, "LoadingIap", {side, side}, {size.x / 2 - side / 2 - 10, 0}, {0.5f, 0.5f}, false);
    Picture(spin, e.sprites.Get("effects/spinner"))->sliced = false;
    spin->ornament = true;
    spin->AddComponent<LoadingIap>();
    // The mark sits on the button and not on the spinner, since it switches the spinner off and
    // must still run to switch it on again. With face and isReady left unset, it asks the ad
    // controller and changes the spinner alone.
    auto* mark = button->AddComponent<AdLoadingMark>();
    mark->spinner = spin;
}

ParticeControl* WinParticles(Engine& e, GameObject* parent) {
    GameObject* root = Fill(parent, "WinParticles");
    const Sprite sparkle = e.sprites.Get("effects/sparkle");
    const Sprite coin = e.sprites.Get("effects/rewardcoin");

    // Stars that rain from the top of the screen, turning as they fall and fading at the end.
    GameObject* starsObject = Node(root, "WinStars", {0, 0}, {0, 660});
    auto* stars = starsObject->AddComponent<ParticleSystem>();
    stars->playOnAwake = false;
    stars->duration = 2.5f;
    stars->looping = false;
    // Over 2.5 s this makes about 100 stars, and the burst adds 24, well under the limit of 400.
    // The last ones can live 2.6 s more, so the rain is over about 5.1 s after it starts.
    stars->rateOverTime = 40;
    stars->bursts = {{0.f, 24}};
    stars->startLifetime = {1.8f, 2.6f};
    stars->startSpeed = {60.f, 220.f};
    stars->directionDegrees = -90;
    stars->spreadDegrees = 70;
    stars->shapeRadius = 340;
    stars->gravity = 260;
    stars->startSize = {22.f, 46.f};
    stars->angularVelocity = {-180.f, 180.f};
    stars->sizeOverLife = {1.f, 0.6f};
    stars->colorOverLife = {{0.f, Color::White()}, {0.75f, Color::White()}, {1.f, Color::White().WithAlpha(0.f)}};
    stars->sprite = sparkle;
    stars->textureSheetAnimation.enabled = true;
    // The four rows hold the same picture and differ only in the tint from kEffectRows, in that
    // order, so the first row is gold. Keep the two lists equally long. The white in colorOverLife
    // leaves the tint as it is and only fades it.
    stars->textureSheetAnimation.rows = {{sparkle}, {sparkle}, {sparkle}, {sparkle}};
    stars->textureSheetAnimation.rowColors = kEffectRows;
    stars->maxParticles = 400;

    // Coins that burst up from the middle and fall back.
    GameObject* coinsObject = Node(root, "WinCoins", {0, 0}, {0, 120});
    auto* coins = coinsObject->AddComponent<ParticleSystem>();
    coins->playOnAwake = false;
    coins->duration = 1.f;
    coins->looping = false;
    coins->rateOverTime = 0;
    // Two bursts, 30 coins in all; the later one goes off within the 1 s duration, and its last
    // coin is gone by 2.35 s.
    coins->bursts = {{0.f, 18}, {0.35f, 12}};
    coins->startLifetime = {1.4f, 2.f};
    coins->startSpeed = {420.f, 700.f};
    coins->directionDegrees = 90;
    coins->spreadDegrees = 80;
    // Strong enough to bring the coins back within their lives: one sent straight up at 700 stops
    // after about 0.78 s, some 272 units up, then falls.
    coins->gravity = 900;
    coins->startSize = {36.f, 54.f};
    coins->angularVelocity = {-90.f, 90.f};
    coins->colorOverLife = {{0.f, Color::White()}, {0.8f, Color::White()}, {1.f, Color::White().WithAlpha(0.f)}};
    coins->sprite = coin;
    coins->maxParticles = 200;

    auto* control = root->AddComponent<ParticeControl>();
    return control;
}

// All `count` sparkles leave at once and are gone within 0.7 s. Unlike in WinParticles,
// playOnAwake keeps its default here, and the colour is fixed to the gold of kEffectRows.
GameObject* SparkleBurst(Engine& e, GameObject* parent, const std::string& name, Vector2 pos, int count) {
    GameObject* o = Node(parent, name, {0, 0}, pos);
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->duration = 0.6f;
    ps->looping = false;
    ps->rateOverTime = 0;
    ps->bursts = {{0.f, count}};
    ps->startLifetime = {0.45f, 0.7f};
    ps->startSpeed = {90.f, 220.f};
    ps->startSize = {16.f, 30.f};
    ps->sizeOverLife = {1.f, 0.2f};
    ps->angularVelocity = {-240.f, 240.f};
    ps->colorOverLife = {{0.f, Color::White()}, {1.f, Color::White().WithAlpha(0.f)}};
    ps->sprite = e.sprites.Get("effects/sparkle");
    ps->startColor = kEffectRows[0];
    return o;
}

void TabletCanvas(GameObject* canvas) { canvas->AddComponent<UiTablet>(); }
void BelowCutOut(GameObject* topBar) { topBar->AddComponent<UiTaiTho>(); }

}  // namespace deco

// Asks anew each frame, so the button follows an ad that loads or is used up. A set isReady
// replaces the controller's answer entirely; with neither a controller nor a rewarded ad, the
// answer is "not ready" and the spinner shows.
void AdLoadingMark::Update() {
    bool ready = false;
    if (isReady) ready = isReady();
    else if (AdsManager* ads = AdsManager::instance) ready = ads->rewardedAd && ads->rewardedAd->IsLoaded();
    // The spinner must be the opposite of ready, so being equal means it is out of date. SetActive
    // is thus called only on a change: when an ad arrives, the active spinner is switched off once
    // and left alone in later frames.
    if (spinner && spinner->activeSelf() == ready) spinner->SetActive(!ready);
    if (face && face->activeSelf() != ready) face->SetActive(ready);
}

}  // namespace kf
