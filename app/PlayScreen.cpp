// The play screen with its designer values: everything the game controller, the field and the tiles point at.
#include "app/PlayScreen.h"

#include <string>

#include "app/Decorations.h"
#include "app/UiBuild.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/ChartReader.h"
#include "gameplay/InfoNode.h"
#include "gameplay/KeyHints.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/PlayManager.h"
#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "gameplay/ThemeManager.h"
#include "menu/ModeGame.h"
#include "outcome/FontNumber.h"
#include "outcome/NotiEffect.h"
#include "outcome/StarLineManager.h"
#include "platform/AnimationCurve.h"
#include "platform/Physics2D.h"
#include "shell/BGController.h"

namespace kf {

using namespace ui;

namespace {

constexpr int kThemes = 6;
// Extra bar height under the finger per theme, UI units: the themes' bars have differently shaped tops.
constexpr int kDistanceHand[kThemes] = {30, 34, 30, 28, 32, 36};

// The tile template: an InfoNode with its long body, hold bar and second tile.
InfoNode* MakeTile(Engine& e, GameObject* parent) {
    const Sprite tile = e.sprites.Get("theme0/tile");
    GameObject* o = Node(parent, "Tile", {180, 320}, {0, 0}, {0.5f, 0});
    o->tag = "nodeofc";
    auto* node = o->AddComponent<InfoNode>();
    node->rectNote = o;
    node->imgNote = Picture(o, tile);
    node->boxColl = o->AddComponent<BoxCollider2D>();

    GameObject* body = Node(o, "NoteLong", {180, 320}, {0, -160}, {0.5f, 0}, false);
    node->rectNoteLong = body;
    node->imgNoteLong = Picture(body, e.sprites.Get("theme0/long"));

    GameObject* bar = Node(o, "NoteTap", {150, 0}, {0, -154}, {0.5f, 0}, false);
    node->rectNoteTap = bar;
    node->imgNoteTap = Picture(bar, e.sprites.Get("theme0/hold"));

    GameObject* second = Node(o, "NoteDouble", {180, 320}, {0, 0}, {0.5f, 0}, false);
    second->tag = "notedouble";
    auto* dbl = second->AddComponent<InfoNodeDouble>();
    dbl->rectNote = second;
    dbl->imgNote = Picture(second, tile);
    dbl->boxColl = second->AddComponent<BoxCollider2D>();
    dbl->noteParrent = node;
    node->nodeDouble = dbl;
    return node;
}

void BuildBackground(Engine& e, GameObject* screen) {
    GameObject* bgRoot = Fill(screen, "BGController");
    auto* bg = bgRoot->AddComponent<BGController>();
    const SpriteSheet* sheet = e.sprites.Sheet("moons");   // the tints of the colour steps
    for (int i = 0; i < 4; ++i) {
        GameObject* sky = Fill(bgRoot, "BG" + std::to_string(i));
        bg->lstBG.push_back(Picture(sky, e.sprites.Get("sky" + std::to_string(i) + "/sky"), Color::White().WithAlpha(i == 0 ? 1.f : 0.f)));
        Color tint = Color::White();
        if (sheet)
            if (auto it = sheet->colors.find("lstColor" + std::to_string(i)); it != sheet->colors.end()) tint = it->second;
        bg->lstColor.push_back(tint);
    }
    // The moon's steps climb and fall around this height, staying in the sky under the score.
    GameObject* moon = Node(bgRoot, "Moon", {160, 160}, {-200, 300});
    bg->rectMoon = moon;
    for (int i = 0; i < 4; ++i)
        bg->lstMoon.push_back(Picture(Node(moon, "Moon" + std::to_string(i), {160, 160}), e.sprites.Get("moons", i),
                                      Color::White().WithAlpha(i == 0 ? 1.f : 0.f)));
    for (int i = 0; i < 3; ++i) {
        GameObject* lane = Node(bgRoot, "Lane" + std::to_string(i), {3, 1280}, {-180.f + 180.f * i, 0});
        // From the top of the screen to its bottom, however tall.
        lane->rect.anchorMin.y = 0;
        lane->rect.anchorMax.y = 1;
        lane->rect.sizeDelta.y = 1280 - kReferenceHeight;
        bg->lstChangeColor.push_back(Picture(lane, e.sprites.Get("moons/lane"), bg->lstColor.empty() ? Color::White() : bg->lstColor[0]));
    }
}

void BuildHud(Engine& e, GameObject* screen, GamePlayManager* gm) {
    GameObject* score = Node(screen, "txtScore", {600, 110}, {0, 520});
    auto* label = Text(score, "", 96);
    label->spriteSheet = e.sprites.Sheet("score");
    gm->txtScore = score->AddComponent<FontNumber>();
    deco::BelowCutOut(score);
    KeepToTop(score);

    GameObject* line = Node(screen, "StarLineManager", {360, 90}, {0, 600}, {0.5f, 0.5f}, false);
    auto* stars = line->AddComponent<StarLineManager>();
    stars->sprStar_On = e.sprites.Get("stars/staron");
    stars->sprStar_Off = e.sprites.Get("stars/staroff");
    stars->sprCrow_On = e.sprites.Get("stars/crownon");
    stars->sprCrow_Offl = e.sprites.Get("stars/crownoff");
    for (int i = 0; i < 3; ++i) {
        const Vector2 slot{-110.f + 110.f * i, 0};
        stars->lstStar_Off.push_back(Picture(Node(line, "StarOff" + std::to_string(i), {80, 80}, slot), stars->sprStar_Off));
        GameObject* on = Node(line, "StarOn" + std::to_string(i), {80, 80}, slot, {0.5f, 0.5f}, false);
        stars->lstStar_On.push_back(Picture(on, stars->sprStar_On));
        // A puff of sparkles as the star lands in its slot.
        deco::SparkleBurst(e, on, "StarSparkle", {0, 0}, 14);
    }
    deco::BelowCutOut(line);
    KeepToTop(line);
    stars->StarMove = Picture(Node(line, "StarMove", {80, 80}), stars->sprStar_On, Color::White().WithAlpha(0));
    gm->StarLine = line;
}

void BuildModeChoice(Engine& e, GameObject* screen, GamePlayManager* gm) {
    GameObject* panelRoot = Fill(screen, "ModeGame", false);
    Picture(panelRoot, {}, Color{0, 0, 0, 0.55f}, true);   // dims the field and takes stray taps
    auto* mode = panelRoot->AddComponent<ModeGame>();
    GameObject* panel = Node(panelRoot, "Panel", {640, 820}, {0, 0});
    Picture(panel, e.sprites.Get("mode/panel"), Color::White(), true);
    // Room for a long song name on two lines above the singer.
    mode->txtNamesong = Text(Node(panel, "txtNamesong", {500, 120}, {-15, 312}), "", 42);   // clear of the close button
    mode->txtSingle = Text(Node(panel, "txtSingle", {580, 50}, {0, 228}), "", 32, Color::Hex(0xc9c3ff));
    mode->txtHightScore = Text(Node(panel, "txtHightScore", {580, 60}, {0, 165}), "", 36);
    GameObject* best = Node(panel, "txtBestStar", {300, 90}, {0, 90});
    mode->txtBestStar = Text(best, "", 84);
    mode->txtBestStar->spriteSheet = e.sprites.Sheet("beststars");
    MakeButton(panel, "ButtonOriginal", e.sprites.Get("mode/original"), {480, 130}, {0, -60}, [mode] { mode->ButtonOriginal_Click(); }, "Original", 48);
    MakeButton(panel, "ButtonChallenge", e.sprites.Get("mode/challenge"), {480, 130}, {0, -220}, [mode] { mode->ButtonChallenge_Click(); }, "Challenge", 48);
    // The lock darkens the button in its own shape and takes its taps.
    GameObject* lock = Node(panel, "LockChallenge", {480, 130}, {0, -220});
    Picture(lock, e.sprites.Get("mode/challenge"), Color{0.08f, 0.04f, 0.18f, 0.55f}, true);
    Picture(Node(lock, "LockIcon", {110, 130}, {190, 0}), e.sprites.Get("mode/lock"));
    mode->LockChallenge = lock;
    MakeButton(panel, "ButtonBack", e.sprites.Get("mode/close"), {90, 90}, {270, 370}, [mode] { mode->ButtonBack_Click(); });
    gm->ModeGame = panelRoot;
}

// The pause: the button in the top left corner (clear of the score and the stars, below a cut-out), the panel in the
// mode choice's style, and the count back in where the count-down shows.
void BuildPause(Engine& e, GameObject* screen, GamePlayManager* gm) {
    GameObject* root = Fill(screen, "ScenePause");
    auto* pause = root->AddComponent<ScenePause>();

    GameObject* button = Node(root, "ButtonPause", {92, 92}, {-300, 588}, {0.5f, 0.5f}, false);
    Picture(button, {}, Color{0.05f, 0.03f, 0.14f, 0.35f}, true);
    button->AddComponent<Button>()->onClick = [pause] { pause->ButtonPause_Click(); };
    for (int i = 0; i < 2; ++i)
        Picture(Node(button, "Bar" + std::to_string(i), {14, 44}, {i == 0 ? -12.f : 12.f, 0}), {}, Color::White().WithAlpha(0.92f));
    deco::BelowCutOut(button);
    KeepToTop(button);
    pause->ButtonPause = button;

    GameObject* count = Node(root, "PauseCount", {300, 300}, {0, 80}, {0.5f, 0.5f}, false);
    pause->imgCount = Picture(count, e.sprites.Get("countdown/count3"));
    pause->lstCount = gm->lstCountStart;

    GameObject* panelRoot = Fill(root, "PausePanel", false);
    Picture(panelRoot, {}, Color{0, 0, 0, 0.55f}, true);   // dims the field and takes every other tap
    GameObject* panel = Node(panelRoot, "Panel", {600, 680}, {0, 30});
    Picture(panel, e.sprites.Get("mode/panel"), Color::White(), true);
    Text(Node(panel, "txtPaused", {520, 90}, {0, 250}), "Paused", 72);
    pause->txtNamesong = Text(Node(panel, "txtNamesong", {520, 100}, {0, 160}), "", 40, Color::Hex(0xc9c3ff));
    MakeButton(panel, "ButtonResume", e.sprites.Get("mode/original"), {480, 130}, {0, 10}, [pause] { pause->ButtonResume_Click(); }, "Resume", 48);
    pause->ButtonPauseHome = MakeButton(panel, "ButtonPauseHome", e.sprites.Get("results/home"), {140, 140}, {0, -170}, [pause] { pause->ButtonPauseHome_Click(); });
    pause->PausePanel = panelRoot;
}

}  // namespace

NotiEffect* BuildBanner(Engine& e, GameObject* screen, const char* name, const char* left, const char* right) {
    GameObject* o = Node(screen, name, {720, 130}, {0, 150}, {0.5f, 0.5f}, false);
    auto* noti = o->AddComponent<NotiEffect>();
    noti->NotiLeft = Picture(Node(o, "NotiLeft", {360, 130}, {-540, 0}), e.sprites.Get(left), Color::White().WithAlpha(0));
    noti->NotiRight = Picture(Node(o, "NotiRight", {360, 130}, {540, 0}), e.sprites.Get(right), Color::White().WithAlpha(0));
    // Fast in, slow across the middle, fast out: the banner lingers where it can be read.
    auto* ease = o->AddComponent<TweenCurve>();
    ease->curve = AnimationCurve();
    ease->curve.AddKey(Keyframe{0, 0, 2.2f, 2.2f});
    ease->curve.AddKey(Keyframe{0.5f, 0.5f, 0.35f, 0.35f});
    ease->curve.AddKey(Keyframe{1, 1, 2.2f, 2.2f});
    noti->easeCustom = ease;
    return noti;
}

GameObject* BuildPlayScreen(Engine& e, GameObject* canvas) {
    GameObject* screen = Fill(canvas, "GamePlayManager", false);
    auto* gm = screen->AddComponent<GamePlayManager>();
    screen->AddComponent<PlayManager>();
    gm->UITheme = canvas;

    BuildBackground(e, screen);

    // The bottom area: its lower edge lies 25 units above the canvas's bottom edge. A tile's collider reaches 25
    // units beyond its picture, so the collider's top leaves the area exactly when the tile's top leaves the screen:
    // no miss while any of the tile can still be seen. The area covers the lowest 225 units of the screen, so it
    // comes before the field in the hierarchy: a touch there reaches the tile under the finger, not the area.
    GameObject* wall = Node(screen, "BoxDownLose", {900, 200}, {0, -PlayLayout::kCanvasHeight / 2 + 25 + 100});
    wall->tag = "wallbottom";
    gm->BoxDownLose = wall->AddComponent<BoxCollider2D>();
    gm->BoxDownLose->size = {900, 200};
    KeepToBottom(wall);

    // The field's zero line is the bottom of the play area; the container scrolls inside it.
    GameObject* zero = KeepToBottom(Node(screen, "FieldZero", {0, 0}, {0, -PlayLayout::kCanvasHeight / 2}));
    GameObject* container = zero->AddChild("SpawnNode");
    auto* field = container->AddComponent<SpawnNode>();
    field->NodePrefabs = [&e](GameObject* parent) { return MakeTile(e, parent); };
    field->EndlessTime = BuildBanner(e, screen, "EndlessTime", "banners/endlessleft", "banners/endlessright");

    // At the canvas's top edge: four plain tiles span the play area however tall the screen, and since the canvas's
    // scale follows its height, a tile still takes the same time to cross it.
    GameObject* top = screen->AddChild("PoinTop");
    top->localPosition = {0, PlayLayout::kPoinTop + (screen->Size().y - PlayLayout::kCanvasHeight) / 2};
    gm->PoinTop = top;

    BuildHud(e, screen, gm);

    GameObject* count = Fill(screen, "CountStart");
    gm->cgCountStart = count->AddComponent<CanvasGroup>();
    gm->cgCountStart->alpha = 0;
    gm->cgCountStart->blocksRaycasts = false;
    gm->imgCountStart = Picture(Node(count, "imgCountStart", {300, 300}, {0, 80}), e.sprites.Get("countdown/count3"));
    for (int i = 0; i < 4; ++i) gm->lstCountStart.push_back(e.sprites.Get("countdown", i));
    // A keyboard player's keys, a keycap at the bottom of each lane, in the count-down's group.
    GameObject* hints = Fill(count, "KeyHints", false);
    auto* keyHints = count->AddComponent<KeyHints>();
    keyHints->countGroup = gm->cgCountStart;
    keyHints->hints = hints;
    for (int lane = 0; lane < 4; ++lane) {
        GameObject* cap = Node(hints, "KeyHint" + std::to_string(lane), {156, 84}, {static_cast<float>(ChartReader::arrPosX[static_cast<size_t>(lane)]), -540});
        Picture(cap, e.sprites.Get("row/iddisc"), Color::White().WithAlpha(0.9f))->sliced = false;
        Label* caption = Text(Node(cap, "Caption", {156, 84}), "", 34);
        caption->wrap = false;
        keyHints->lstKeys.push_back(caption);
    }

    for (int i = 0; i < kThemes; ++i) {
        GameObject* t = screen->AddChild("Theme" + std::to_string(i));
        auto* theme = t->AddComponent<ThemeManager>();
        const std::string sheet = "theme" + std::to_string(i);
        theme->Node_Default = e.sprites.Get(sheet + "/tile");
        theme->Node_Long = e.sprites.Get(sheet + "/long");
        theme->Node_Tap = e.sprites.Get(sheet + "/hold");
        theme->distanceHand = kDistanceHand[i];
        gm->lstTheme.push_back(theme);
    }

    BuildModeChoice(e, screen, gm);

    GameObject* broken = Node(screen, "NotiChartBroken", {620, 240}, {0, 0}, {0.5f, 0.5f}, false);
    Picture(broken, e.sprites.Get("mode/panel"), Color::White(), true);
    Text(Node(broken, "Message", {560, 200}), "This song can't be played right now.", 40);
    gm->NotiChartBroken = broken;

    BuildPause(e, screen, gm);
    return screen;
}

}  // namespace kf
