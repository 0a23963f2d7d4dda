// The outcome screens with their designer values: every picture, label and button the outcome components point at.
// The results' home and replay buttons go through the screen transitions, which the composition root wires.
#include "app/OutcomeScreens.h"

#include <array>
#include <string>

#include "app/PlayScreen.h"
#include "app/Decorations.h"
#include "app/UiBuild.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "outcome/CurencyManager.h"
#include "outcome/GoldWinDown.h"
#include "outcome/InfoGoldWinDown.h"
#include "outcome/NotiEffect.h"
#include "outcome/RewardController.h"
#include "outcome/SceneContinues.h"
#include "outcome/SceneEndGame.h"
#include "platform/AnimationCurve.h"
#include "platform/Physics2D.h"
#include "shell/ParticeControl.h"

namespace kf {

using namespace ui;

namespace {

constexpr std::array<float, 4> kLanes{-270, -90, 90, 270};
constexpr Color kDim{0, 0, 0, 0.6f};
const Color kSoftText = Color::Hex(0xc9c3ff);
const Color kGoldText = Color::Hex(0xffd34d);

// Fills the gold counter's label with the stored gold whenever the counter is shown (the menu will do the same
// when it opens); changes while it is shown are counted by CurencyManager.
class GoldLabelFill : public Component {
public:
    Label* label = nullptr;
protected:
    void OnEnable() override {
        if (label && DataManager::instance) label->SetText(std::to_string(DataManager::instance->GetGold()));
    }
};

// A picture drawn at its natural size in one piece: slicing a frame that is not stretched only risks seams.
Image* Whole(GameObject* o, Sprite sprite, bool takesPresses = false) {
    Image* img = Picture(o, sprite, Color::White(), takesPresses);
    img->sliced = false;
    return img;
}

// A label centred in its own object, for captions placed beside a button's icon.
Label* Caption(GameObject* parent, std::string name, Vector2 size, Vector2 pos, std::string text, float fontSize,
               Color color = Color::White()) {
    return Text(Node(parent, std::move(name), size, pos), std::move(text), fontSize, color);
}

GameObject* Button(GameObject* parent, std::string name, Sprite sprite, Vector2 size, Vector2 pos, std::function<void()> onClick) {
    return MakeButton(parent, std::move(name), sprite, size, pos, std::move(onClick));
}

void StarSlots(Engine& e, GameObject* parent, float y, float spacing, float size, std::vector<Image*>& off,
               std::vector<Image*>& on) {
    for (int i = 0; i < 3; ++i) {
        const Vector2 slot{spacing * static_cast<float>(i - 1), y};
        off.push_back(Picture(Node(parent, "StarOff" + std::to_string(i), {size, size}, slot), e.sprites.Get("stars/staroff")));
        on.push_back(Picture(Node(parent, "Star" + std::to_string(i), {size, size}, slot), e.sprites.Get("stars/staron"),
                             Color::White().WithAlpha(0)));
    }
}

// --- the gold counter and the reward overlay (over every screen) ---

struct Currency {
    GameObject* counter = nullptr;
    RewardController* reward = nullptr;
};

Currency BuildCurrency(Engine& e, GameObject* canvas) {
    GameObject* root = Fill(canvas, "CurencyManager");
    auto* currency = root->AddComponent<CurencyManager>();
    // Top right, clear of the star line of the play screen.
    GameObject* counter = Node(root, "CurrencyData", {190, 64}, {255, 592}, {0.5f, 0.5f}, false);
    deco::BelowCutOut(counter);
    KeepToTop(counter);
    Picture(counter, e.sprites.Get("continue/barframe"));
    GameObject* icon = Node(counter, "IconGold", {60, 60}, {-66, 0});
    Picture(icon, e.sprites.Get("gold/coin"));
    currency->txtGold = Caption(counter, "txtGold", {130, 60}, {24, 0}, "0", 38, kGoldText);
    auto* fill = counter->AddComponent<GoldLabelFill>();
    fill->label = currency->txtGold;
    // There is no gem counter on screen; gem coins would fly to the right end of the gold counter.
    GameObject* gem = Node(counter, "TargetGem", {60, 60}, {66, 0});

    GameObject* overlay = Fill(canvas, "RewardController", false);
    auto* reward = overlay->AddComponent<RewardController>();
    reward->imgBG = Picture(overlay, {}, Color{0, 0, 0, 0.5f}, true);
    const SpriteSheet* gold = e.sprites.Sheet("gold");
    for (int i = 0; i < OutcomeLayout::kRewardCoins; ++i) {
        GameObject* coin = Node(overlay, "Coin" + std::to_string(i), {90, 90});
        coin->localScale = {0, 0};
        Label* label = Text(coin, "<sprite=0>", 84);
        label->spriteSheet = gold;
        reward->lstCurrency.push_back(label);
    }
    reward->TargetGold = icon;
    reward->TargetGem = gem;
    // A springy burst: past the destination by a tenth, then settling.
    auto* ease = overlay->AddComponent<TweenCurve>();
    ease->curve = AnimationCurve();
    ease->curve.AddKey(Keyframe{0, 0, 3.2f, 3.2f});
    ease->curve.AddKey(Keyframe{0.65f, 1.1f, 0, 0});
    ease->curve.AddKey(Keyframe{1, 1, 0, 0});
    reward->valueEase = ease;
    currency->RewardCurrency = reward;
    return {counter, reward};
}

// --- the continue offer (on the play screen) ---

GameObject* BuildContinues(Engine& e, GameObject* play) {
    GameObject* root = Fill(play, "SceneContinues", false);
    Picture(root, {}, kDim, true);   // the field stays still behind it and takes no taps
    auto* offer = root->AddComponent<SceneContinues>();
    offer->sprStar_On = e.sprites.Get("stars/staron");
    offer->sprStar_Off = e.sprites.Get("stars/staroff");
    offer->sprCrow_On = e.sprites.Get("stars/crownon");
    offer->sprCrow_Off = e.sprites.Get("stars/crownoff");

    GameObject* panel = Node(root, "Panel", {620, 760}, {0, 30});
    Whole(panel, e.sprites.Get("continue/panel"), true);
    Caption(panel, "Title", {500, 80}, {0, 300}, "Continue?", 58);
    StarSlots(e, panel, 185, 130, 110, offer->lstStar_Off, offer->lstStar);

    GameObject* ribbon = Node(panel, "Ribbon", {560, 100}, {0, 60});
    Picture(ribbon, e.sprites.Get("results/ribbon"))->sliced = false;   // 600 x 110 drawn a little narrower
    offer->txtScoreLater = Caption(ribbon, "txtScoreLater", {440, 90}, {0, 4}, "", 46);

    GameObject* frame = Node(panel, "BarFrame", {480, 40}, {0, -40});
    Picture(frame, e.sprites.Get("continue/barframe"));
    GameObject* bar = Node(frame, "BarContinues", {472, 32});
    offer->BarContinues = Picture(bar, e.sprites.Get("continue/barfill"));
    offer->BarContinues->filled = true;
    offer->BarContinues->fillMethod = FillMethod::Horizontal;

    GameObject* gem = Button(panel, "ButtonGem", e.sprites.Get("continue/gem"), {420, 120}, {0, -150}, [offer] { offer->ButtonGem_Click(); });
    Caption(gem, "Caption", {300, 90}, {45, 4}, "Continue", 44);
    GameObject* ad = Button(panel, "ButtonAds", e.sprites.Get("continue/ad"), {420, 120}, {0, -290}, [offer] { offer->ButtonAds_Click(); });
    Caption(ad, "Caption", {320, 90}, {45, 4}, "Free Continue", 36);
    Button(panel, "ButtonClose", e.sprites.Get("continue/close"), {90, 90}, {272, 342}, [offer] { offer->ButtonClose_Click(); });
    return root;
}

// --- the bonus gold rain (on the play screen) ---

// One line of four gold notes at the lane centres, stacked one tile unit above the lines made before it.
GameObject* MakeGoldLine(Engine& e, GameObject* rain) {
    const int unit = GoldWinDown::instance ? GoldWinDown::instance->sizeNote : 0;
    const auto index = static_cast<float>(rain->ChildCount());
    const auto h = static_cast<float>(unit);
    GameObject* line = Node(rain, "Line", {180, h}, {0, 0}, {0.5f, 0});
    line->localPosition = {0, index * h};
    for (int j = 0; j < 4; ++j) {
        // Positions are local to the line's bottom middle: notes stand on it, the coin sits in the note's middle.
        GameObject* note = Node(line, std::to_string(j), {180, h}, {0, 0}, {0.5f, 0});
        note->localPosition = {kLanes[static_cast<size_t>(j)], 0};
        note->tag = "goldwin";
        Picture(note, e.sprites.Get("effects/goldnote"))->sliced = false;   // the frame is one tile unit tall
        note->AddComponent<BoxCollider2D>();
        auto* info = note->AddComponent<InfoGoldWinDown>();
        GameObject* coin = Node(note, "imgGold", {120, 120});
        coin->localPosition = {0, h / 2};
        info->imgGold = Picture(coin, e.sprites.Get("effects/goldnotecoin"));
    }
    return line;
}

GameObject* BuildGoldRain(Engine& e, GameObject* play) {
    // Like the tile field, the rain falls from the bottom of the play area: its lines stack upwards from there.
    GameObject* zero = Node(play, "GoldZero", {0, 0}, {0, -640});
    GameObject* rainObject = zero->AddChild("GoldWinDown", false);
    rainObject->localPosition = {0, OutcomeLayout::kRainDesignedY};
    auto* rain = rainObject->AddComponent<GoldWinDown>();
    rain->cgNodeGold = rainObject->AddComponent<CanvasGroup>();
    rain->cgNodeGold->alpha = 0;
    rain->LineGoldPrefab = [&e](GameObject* parent) { return MakeGoldLine(e, parent); };

    GameObject* taped = Node(play, "txtGoldTaped", {420, 90}, {0, 420}, {0.5f, 0.5f}, false);
    rain->txtGoldTaped = Text(taped, "", 64, kGoldText);
    rain->txtGoldTaped->spriteSheet = e.sprites.Sheet("gold");
    rain->BonusMode = BuildBanner(e, play, "BonusMode", "banners/bonusleft", "banners/bonusright");
    return rainObject;
}

// --- the results (over the play screen) ---

GameObject* BuildEndGame(Engine& e, GameObject* canvas, const Currency& currency) {
    GameObject* root = Fill(canvas, "SceneEndGame", false);
    Picture(root, {}, kDim, true);
    auto* end = root->AddComponent<SceneEndGame>();
    end->CurrencyData = currency.counter;
    end->RewardCur = currency.reward;
    end->sprStar_On = e.sprites.Get("stars/staron");
    end->sprStar_Off = e.sprites.Get("stars/staroff");
    end->sprCrow_On = e.sprites.Get("stars/crownon");
    end->sprCrow_Off = e.sprites.Get("stars/crownoff");
    const SpriteSheet* gold = e.sprites.Sheet("gold");

    GameObject* panel = Node(root, "Panel", {660, 1040}, {0, -20});
    Whole(panel, e.sprites.Get("results/panel"), true);
    GameObject* ribbon = Node(panel, "Ribbon", {600, 110}, {0, 470});
    Whole(ribbon, e.sprites.Get("results/ribbon"));
    end->txtNameSong = Caption(ribbon, "txtNameSong", {420, 96}, {0, 4}, "", 36);   // two lines of a long name stay on the ribbon

    StarSlots(e, panel, 330, 150, 130, end->lstStar_Off, end->lstStar);
    end->lstStarOn = end->lstStar;   // the earned pictures are the ones revealed

    Caption(panel, "ScoreTitle", {400, 50}, {0, 215}, "Score", 34, kSoftText);
    end->txtScore_EG = Caption(panel, "txtScore_EG", {560, 110}, {0, 145}, "-", 96);
    end->txtHightScore = Caption(panel, "txtHightScore", {560, 50}, {0, 55}, "", 34, kSoftText);
    end->txtGoldPlus = Caption(panel, "txtGoldPlus", {400, 80}, {0, -40}, "-", 56, kGoldText);
    end->txtGoldPlus->spriteSheet = gold;

    GameObject* x2 = Button(panel, "X2Gold", e.sprites.Get("results/x2gold"), {460, 130}, {OutcomeLayout::kX2GoldDesignedX, -170},
                            [end] { end->ButtonX2Gold_Click(); });
    end->txtGoldx2 = Caption(x2, "txtGoldx2", {350, 100}, {45, 4}, "", 38);
    end->txtGoldx2->spriteSheet = gold;
    x2->SetActive(false);
    end->X2Gold = x2;

    // The button menu hangs from the panel's bottom edge: its final place is anchored y 0 there.
    GameObject* menu = panel->AddChild("MenuEG");
    menu->isUI = true;
    menu->rect.anchorMin = menu->rect.anchorMax = {0.5f, 0};
    menu->rect.pivot = {0.5f, 0};
    menu->SetSize({660, 220});
    menu->SetAnchoredPosition({0, OutcomeLayout::kMenuDesignedY});
    end->MenuEG = menu;
    Button(menu, "Home", e.sprites.Get("results/home"), {140, 140}, {-190, 20}, [end] { end->Home_Click(); });
    Button(menu, "Replay", e.sprites.Get("results/replay"), {160, 160}, {0, 20}, [end] { end->Replay_Click(); });
    GameObject* fav = Button(menu, "Fav", e.sprites.Get("results/favoff"), {115, 115}, {190, 20}, [end] { end->Fav_Click(); });
    end->FavOn = Node(fav, "FavOn", {115, 115}, {0, 0}, {0.5f, 0.5f}, false);
    Picture(end->FavOn, e.sprites.Get("results/favon"));

    // The win's stars and coins fall over the panel; the cover below still takes the taps.
    deco::WinParticles(e, root);

    // Over everything while the reveal runs, so no button can be pressed before it has slid in.
    GameObject* cover = Fill(root, "PanelActive");
    Picture(cover, {}, Color::Clear(), true);
    end->PanelActive = cover;

    return root;
}

}  // namespace

void BuildOutcomeScreens(Engine& e, GameObject* canvas, GameObject* play) {
    auto* gm = play->GetComponent<GamePlayManager>();
    gm->NodeGold = BuildGoldRain(e, play);
    gm->Continues = BuildContinues(e, play);
    // The results are a screen of their own over the play screen; the gold counter is drawn over the results and
    // the reward overlay over everything, so its coins fly over the counter.
    const Currency currency = BuildCurrency(e, canvas);
    gm->EndGame = BuildEndGame(e, canvas, currency);
    currency.counter->Parent()->SetAsLastSibling();
    currency.reward->gameObject->SetAsLastSibling();
}

}  // namespace kf
