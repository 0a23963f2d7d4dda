// The main menu with its designer values, in the night-concert style of the sprite sheets, laid out for a phone held
// upright (720 x 1280 UI units, readable at 450 x 800 pixels).
#include "app/MenuScreen.h"

#include <array>
#include <functional>
#include <string>

#include "app/Decorations.h"
#include "app/PromoPanel.h"
#include "app/ShopScreen.h"
#include "app/UiBuild.h"
#include "gameplay/KeyboardLanes.h"
#include "menu/GameManager.h"
#include "menu/GameMenuManager.h"
#include "menu/InfoLevel.h"
#include "menu/ListFocus.h"
#include "menu/ListLevelV2.h"
#include "menu/SettingManager.h"
#include "menu/SongImporter.h"
#include "menu/MySongsPage.h"
#include "platform/ScrollList.h"
#include "app/PlayScreen.h"
#include "gameplay/MySongPlay.h"
#include "outcome/CurencyManager.h"
#include "shell/PopupController.h"
#include "shell/SfxManager.h"

namespace kf {

using namespace ui;

namespace {

const Color kSoftText = Color::Hex(0xc9c3ff);
const Color kGoldText = Color::Hex(0xffd34d);
const Color kBar = Color::Hex(0x0d0a26, 0.92f);
constexpr float kCaptionOff = 0.5f;

// A picture drawn in one piece at the size given (slicing a frame that is only scaled risks seams).
Image* Whole(GameObject* o, Sprite sprite, bool takesPresses = false) {
    Image* img = Picture(o, sprite, Color::White(), takesPresses);
    img->sliced = false;
    return img;
}

Label* Caption(GameObject* parent, std::string name, Vector2 size, Vector2 pos, std::string text, float fontSize,
               Color color = Color::White(), TextAlign align = TextAlign::Center) {
    return Text(Node(parent, std::move(name), size, pos), std::move(text), fontSize, color, align);
}

Label* BoxLabel(GameObject* row, const char* name, MenuLayout::Box box, float fontSize, Color color = Color::White(),
                TextAlign align = TextAlign::Left) {
    return Caption(row, name, box.size, box.pos, "", fontSize, color, align);
}

// --- the level row ---

// Stretched over the whole parent, whatever the parent's pivot.
GameObject* Cover(GameObject* parent, std::string name) {
    GameObject* o = Fill(parent, std::move(name));
    o->SetAnchoredPosition({0, 0});
    return o;
}

void MakeRow(Engine& e, GameObject* row) {
    Picture(Cover(row, "Back"), e.sprites.Get("row/rowbg"));
    auto* info = row->AddComponent<InfoLevel>();

    GameObject* disc = Node(row, "IdDisc", MenuLayout::kId.size, MenuLayout::kId.pos);
    Whole(disc, e.sprites.Get("row/iddisc"));
    info->ID = Text(Node(disc, "ID", MenuLayout::kId.size), "", 24);
    info->ID->wrap = false;

    info->HEAD = BoxLabel(row, "HEAD", MenuLayout::kHead, 80, Color::White(), TextAlign::Center);
    info->HEAD->spriteSheet = e.sprites.Sheet("heads");
    // Up to two lines: a long name wraps rather than run under the badge.
    info->NAMESONG = BoxLabel(row, "NAMESONG", MenuLayout::kName, 27);
    info->SINGER = BoxLabel(row, "SINGER", MenuLayout::kSinger, 22, kSoftText);
    info->SINGER->wrap = false;
    info->SINGER->bold = false;
    info->BESTSTAR = BoxLabel(row, "BESTSTAR", MenuLayout::kBestStar, 28);
    info->BESTSTAR->spriteSheet = e.sprites.Sheet("beststars");
    info->STATUS = BoxLabel(row, "STATUS", MenuLayout::kStatus, 34, Color::White(), TextAlign::Right);
    info->STATUS->spriteSheet = e.sprites.Sheet("badges");

    // The heart is a label's inline sprite; its button is a clear area a finger can find.
    GameObject* fav = Node(row, "ButtonFAV", MenuLayout::kFav.size, MenuLayout::kFav.pos);
    Picture(fav, {}, Color::Clear(), true);
    fav->AddComponent<Button>()->onClick = [info] { info->ButtonFAV_Click(); };
    info->FAV = Text(Node(fav, "FAV", MenuLayout::kFav.size), "", 48);
    info->FAV->spriteSheet = e.sprites.Sheet("hearts");

    info->ButtonPlay = MakeButton(row, "ButtonPlay", e.sprites.Get("row/play"), MenuLayout::kPlay.size, MenuLayout::kPlay.pos,
                                  [info] { info->Button_Play_Click(); });
    info->ButtonAds = MakeButton(row, "ButtonAds", e.sprites.Get("row/ad"), MenuLayout::kPlay.size, MenuLayout::kPlay.pos,
                                 [info] { info->Button_Ads_Click(); });
    info->ButtonPlay->GetComponent<Image>()->sliced = false;
    info->ButtonAds->GetComponent<Image>()->sliced = false;
}

// --- page 0: the last-played panel, the category tabs and the level list ---

void BuildPanel(Engine& e, GameObject* page, GameMenuManager* menu) {
    GameObject* panel = KeepToTop(Node(page, "PanelPlaying", {690, 200}, {0, 440}));
    Picture(panel, e.sprites.Get("menu/panel"));
    // The performer stands on the panel's floor and pulses from her feet.
    GameObject* figure = Node(panel, "HumanScale", {150, 220}, {-262, -96}, {0.5f, 0});
    Whole(figure, e.sprites.Get("menu/figure"));
    figure->ornament = true;   // its pulse
    menu->HumanScale = figure;
    Caption(panel, "LastPlayed", {340, 28}, {-5, 78}, "LAST PLAYED", 20, kSoftText);
    // Room for a long name on two lines.
    menu->txtNameSongPL = Caption(panel, "txtNameSongPL", {360, 80}, {-5, 28}, "", 30);
    menu->txtBestScorePL = Caption(panel, "txtBestScorePL", {340, 30}, {-5, -30}, "", 24, kGoldText);
    menu->txtBestStarPL = Caption(panel, "txtBestStarPL", {340, 44}, {-5, -68}, "", 36);
    menu->txtBestStarPL->spriteSheet = e.sprites.Sheet("beststars");
    GameObject* play = MakeButton(panel, "ButtonPlaying", e.sprites.Get("menu/play"), {130, 130}, {262, 0}, [menu] { menu->ButtonPlaying_Click(); });
    deco::Pulse(play);
}

void BuildTopTabs(Engine& e, GameObject* page, GameMenuManager* menu) {
    struct Tab {
        const char* caption;
        float width;
    };
    // All, Hot, the two featured singers by name, and the heart of the favourites (drawn as an outline, which reads
    // on the pink face of the tab that is on).
    // The "My songs" button stands at the start of the row, a wider gap before the tabs: beside them, not one of them.
    const std::array<Tab, 5> tabs{{{"All", 88}, {"Hot", 88}, {"Corvale", 146}, {"Nimbrette", 168}, {"<sprite=0>", 84}}};
    constexpr float kGap = 5, kHeight = 66, kY = 294, kMineWidth = 100, kMineGap = 10;
    constexpr float kRow = 88 + 88 + 146 + 168 + 84 + 4 * kGap + kMineGap + kMineWidth;
    const float mineX = -kRow / 2 + kMineWidth / 2;
    float x = -kRow / 2 + kMineWidth + kMineGap;
    menu->lstFrameTop = {e.sprites.Get("menu/taboff"), e.sprites.Get("menu/tabon")};
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const Tab& t = tabs[static_cast<size_t>(i)];
        GameObject* tab = KeepToTop(Node(page, "ButtonMenuTop" + std::to_string(i), {t.width, kHeight}, {x + t.width / 2, kY}));
        x += t.width + kGap;
        Image* face = Picture(tab, menu->lstFrameTop[i == 0 ? 1 : 0], Color::White(), true);
        tab->AddComponent<Button>()->onClick = [menu, i] { menu->ButtonMenuTop(i); };
        Label* caption = Caption(tab, "Caption", {t.width, kHeight}, {0, 2}, t.caption, i == 4 ? 40 : 28);
        caption->wrap = false;
        if (i == 4) caption->spriteSheet = e.sprites.Sheet("hearts");
        caption->SetAlpha(i == 0 ? 1.f : kCaptionOff);
        menu->lstButtonTop.push_back(face);
        menu->lstTextOn.push_back(caption);
    }
    GameObject* mine = KeepToTop(Node(page, "ButtonMySongs", {kMineWidth, kHeight}, {mineX, kY}));
    Picture(mine, e.sprites.Get("menu/tabon"), Color::Hex(0xffd34d), true);
    mine->AddComponent<Button>()->onClick = [] {
        if (MySongsPage::instance) {
            if (SfxManager::instance) SfxManager::instance->SFX_Click();
            MySongsPage::instance->Open();
        }
    };
    Label* mineCaption = Caption(mine, "Caption", {kMineWidth - 8, kHeight}, {0, 1}, "My songs", 21, Color::Hex(0x2a1d5c));
    mineCaption->wrap = true;
}

// --- the "My songs" page, over the songs page ---

void MakeMySongRow(Engine& e, GameObject* row, MySongsPage* page, ScrollList* list) {
    Picture(Cover(row, "Back"), e.sprites.Get("row/rowbg"));
    GameObject* disc = Node(row, "IdDisc", MenuLayout::kId.size, MenuLayout::kId.pos);
    Whole(disc, e.sprites.Get("row/iddisc"));
    Text(Node(disc, "ID", MenuLayout::kId.size), "", 24)->wrap = false;
    BoxLabel(row, "NAMESONG", {{-50, 28}, {400, 72}}, 27);
    Label* line = BoxLabel(row, "SINGER", {{-50, -17}, {400, 32}}, 22, kSoftText);
    line->wrap = false;
    line->bold = false;
    Label* stars = BoxLabel(row, "BESTSTAR", {{-50, -46}, {400, 36}}, 28);
    stars->spriteSheet = e.sprites.Sheet("beststars");
    BoxLabel(row, "BEST", {{96, -46}, {120, 36}}, 24, kGoldText, TextAlign::Right);
    auto entry = [row, list] { return list->EntryOf(row); };
    GameObject* play = MakeButton(row, "ButtonPlayMySong", e.sprites.Get("row/play"), MenuLayout::kPlay.size, MenuLayout::kPlay.pos,
                                  [page, entry] { page->Play(entry()); });
    play->GetComponent<Image>()->sliced = false;
    GameObject* del = Node(row, "ButtonDeleteMySong", {110, 48}, {276, 42});
    Picture(del, e.sprites.Get("menu/taboff"), Color::White(), true);
    del->AddComponent<Button>()->onClick = [page, entry] { page->AskDelete(entry()); };
    Caption(del, "Caption", {110, 48}, {0, 1}, "Delete", 22);
}

void BuildMySongsPage(Engine& e, GameObject* root) {
    GameObject* pageObject = Fill(root, "PageMySongs", false);
    Picture(Fill(pageObject, "Background"), e.sprites.Get("sky0/sky"), Color::White(), true);
    auto* page = pageObject->AddComponent<MySongsPage>();
    KeepToTop(Caption(pageObject, "Title", {500, 70}, {0, 440}, "My songs", 44)->gameObject);
    KeepToTop(MakeButton(pageObject, "ButtonMySongsBack", e.sprites.Get("menu/taboff"), {150, 66}, {-260, 440}, [page] { page->Close(); }));
    Caption(pageObject->Find("ButtonMySongsBack"), "Caption", {150, 66}, {0, 1}, "Back", 28);
    if (SongImporter::pickFile) {
        // A page takes no dropped files: its file picker opens from the button, inside the press.
        GameObject* add = KeepToTop(Node(pageObject, "ButtonAddSong", {240, 66}, {0, 350}));
        Picture(add, e.sprites.Get("menu/tabon"), Color::Hex(0xffd34d), true);
        add->AddComponent<Button>()->onClick = [] {
            if (SfxManager::instance) SfxManager::instance->SFX_Click();
            if (SongImporter::pickFile) SongImporter::pickFile();
        };
        Caption(add, "Caption", {232, 66}, {0, 1}, "Add a song", 28, Color::Hex(0x2a1d5c));
    } else {
        KeepToTop(Caption(pageObject, "Hint", {660, 80}, {0, 350}, "Drop a MIDI file (.mid) on the window to add a song.", 24,
                          kSoftText)->gameObject);
    }
    const float top = 290, bottom = MenuLayout::kListBottom;
    GameObject* view = Node(pageObject, "MySongsList", {MenuLayout::kListWidth, top - bottom}, {0, (top + bottom) / 2});
    // Between the hint and the bottom bar, however tall the screen, as the song list.
    view->rect.anchorMin.y = 0;
    view->rect.anchorMax.y = 1;
    view->rect.sizeDelta.y = (top - bottom) - kReferenceHeight;
    Picture(view, {}, Color::Clear(), true);
    auto* list = view->AddComponent<ScrollList>();
    list->rowHeight = MenuLayout::kRowHeight;
    list->spacing = MenuLayout::kRowSpacing;
    list->createRow = [&e, page, list](GameObject* row) { MakeMySongRow(e, row, page, list); };
    list->bindRow = [page](GameObject* row, int entry) { page->BindRow(row, entry); };
    page->list = list;
    page->empty = Caption(pageObject, "NoSongs", {600, 120}, {0, 120}, "No songs of your own yet.", 30, kSoftText);

    GameObject* confirm = Fill(pageObject, "ConfirmDelete", false);
    Picture(Fill(confirm, "Shade"), {}, Color::Hex(0x000000, 0.6f), true);
    GameObject* panel = Node(confirm, "Panel", {600, 360}, {0, 0});
    Picture(panel, e.sprites.Get("mode/panel"), Color::White(), true);
    page->confirm = confirm;
    page->confirmText = Caption(panel, "Question", {520, 160}, {0, 70}, "", 32);
    MakeButton(panel, "ButtonDeleteYes", e.sprites.Get("menu/tabon"), {200, 80}, {-120, -100}, [page] { page->ConfirmDelete(); });
    Caption(panel->Find("ButtonDeleteYes"), "Caption", {200, 80}, {0, 1}, "Delete", 30, Color::Hex(0x2a1d5c));
    MakeButton(panel, "ButtonDeleteNo", e.sprites.Get("menu/taboff"), {200, 80}, {120, -100}, [page] { page->CancelDelete(); });
    Caption(panel->Find("ButtonDeleteNo"), "Caption", {200, 80}, {0, 1}, "Keep", 30);
}

ListLevelV2* BuildList(Engine& e, GameObject* page) {
    const float height = MenuLayout::kListTop - MenuLayout::kListBottom;
    GameObject* view = Node(page, "ListLevelV2", {MenuLayout::kListWidth, height}, {0, (MenuLayout::kListTop + MenuLayout::kListBottom) / 2});
    // Between the tabs and the bottom bar, however tall the screen: more rows show on a taller one.
    view->rect.anchorMin.y = 0;
    view->rect.anchorMax.y = 1;
    view->rect.sizeDelta.y = height - kReferenceHeight;
    Picture(view, {}, Color::Clear(), true);   // a press between rows still scrolls the list
    auto* list = view->AddComponent<ListLevelV2>();
    list->rowHeight = MenuLayout::kRowHeight;
    list->spacing = MenuLayout::kRowSpacing;
    list->rowTemplate = [&e](GameObject* row) { MakeRow(e, row); };
    // The keyboard's focus: a gold frame of four bars over the focused row, shaped as the rows are.
    GameObject* frame = FocusFrame(view, "ListFocus", kGoldText);
    frame->rect.anchorMin = {0, 1};
    frame->rect.anchorMax = {1, 1};
    frame->rect.pivot = {0.5f, 1};
    frame->rect.sizeDelta = {0, MenuLayout::kRowHeight};
    frame->SetAnchoredPosition({0, 0});
    for (size_t i = 0; i < frame->ChildCount(); ++i) frame->Child(i)->SetAnchoredPosition({0, 0});   // the bars, at the row's edges
    auto* focus = view->AddComponent<ListFocus>();
    focus->list = list;
    focus->highlight = frame;
    return list;
}

// --- page 1: the theme shop ---

GameObject* BuildShopPage(Engine& e, GameObject* root) {
    GameObject* page = Fill(root, "PageShop", false);
    BuildShopScreen(e, page);
    return page;
}

// --- page 2: settings ---

GameObject* SettingRow(Engine& e, GameObject* panel, const std::string& name, float y, const char* icon,
                       const std::string& text, std::function<void()> onClick) {
    GameObject* row = Node(panel, name, {560, 96}, {0, y});
    Picture(row, e.sprites.Get("row/rowbg"), Color::White(), true);
    row->AddComponent<Button>()->onClick = std::move(onClick);
    if (icon) Whole(Node(row, "Icon", {80, 80}, {-225, 0}), e.sprites.Get(icon));
    Caption(row, "Caption", {290, 56}, {-25, 0}, text, 32, Color::White(), TextAlign::Left)->wrap = false;
    return row;
}

// A switch's face at the right end of its settings row.
Image* Switch(GameObject* row, const char* name, Sprite face) { return Whole(Node(row, name, {118, 56}, {205, 0}), face); }

// The keys panel over the settings page: the two keys of each lane, each a button that waits for a new key, and the
// way back to the defaults.
void BuildKeysPanel(Engine& e, GameObject* page, SettingManager* settings) {
    GameObject* keys = Fill(page, "PanelKeys", false);
    Picture(keys, {}, Color{0, 0, 0, 0.6f}, true);   // the page stays still behind it and takes no taps
    settings->PanelKeys = keys;
    GameObject* panel = Node(keys, "Panel", {640, 800}, {0, 60});
    Picture(panel, e.sprites.Get("settings/panel"), Color::White(), true);
    Caption(panel, "Title", {480, 80}, {0, 330}, "Keyboard", 52);
    GameObject* close = MakeButton(panel, "ButtonCloseKeys", e.sprites.Get("mode/close"), {84, 84}, {258, 330},
                                   [settings] { settings->ButtonCloseKeys(); });
    close->GetComponent<Image>()->sliced = false;
    Caption(panel, "Help", {560, 70}, {0, 250}, "Each lane has two keys. Hold a key through a long tile.", 24, kSoftText)->wrap = true;
    constexpr float kTop = 160, kPitch = 100;
    for (int lane = 0; lane < LaneKeys::kLanes; ++lane) {
        const float y = kTop - kPitch * static_cast<float>(lane);
        GameObject* row = Node(panel, "Lane" + std::to_string(lane), {560, 90}, {0, y});
        Picture(row, e.sprites.Get("row/rowbg"));
        Caption(row, "Caption", {200, 56}, {-160, 0}, "Lane " + std::to_string(lane + 1), 32, Color::White(), TextAlign::Left);
        for (int set = 0; set < LaneKeys::kSets; ++set) {
            const int slot = lane * LaneKeys::kSets + set;
            GameObject* key = MakeButton(row, "KeySlot" + std::to_string(slot), e.sprites.Get("row/iddisc"), {120, 72},
                                         {50.f + 140.f * static_cast<float>(set), 0}, [settings, lane, set] { settings->KeySlot(lane, set); });
            key->GetComponent<Image>()->sliced = false;
            settings->lstKeySlotFaces.push_back(key->GetComponent<Image>());
            Label* caption = Text(Node(key, "Caption", {120, 72}), "", 30);
            caption->wrap = false;
            settings->lstKeySlots.push_back(caption);
        }
    }
    settings->txtKeysPrompt = Caption(panel, "txtKeysPrompt", {560, 50}, {0, -245}, "", 26, kGoldText);
    GameObject* reset = MakeButton(panel, "ButtonResetKeys", e.sprites.Get("rate/later"), {320, 96}, {0, -325},
                                   [settings] { settings->ButtonResetKeys(); }, "Reset keys", 36);
    reset->GetComponent<Image>()->sliced = false;
}

GameObject* BuildSettingsPage(Engine& e, GameObject* root, const ProductLinks& links) {
    GameObject* page = Fill(root, "PageSettings", false);
    auto* settings = page->AddComponent<SettingManager>();
    settings->ButtonOn = e.sprites.Get("settings/toggleon");
    settings->ButtonOff = e.sprites.Get("settings/toggleoff");
    // The settings above, the cross-promotion panel below them, both clear of the top and bottom bars.
    GameObject* panel = Node(page, "Panel", {640, 720}, {0, 175});
    Picture(panel, e.sprites.Get("settings/panel"));
    Caption(panel, "Title", {560, 80}, {0, 300}, "Settings", 52);
    constexpr float kTop = 205, kPitch = 100;
    GameObject* music = SettingRow(e, panel, "Button_Music", kTop, "settings/music", "Music", [settings] { settings->Button_Music(); });
    settings->ButtonMusic = Switch(music, "ButtonMusic", settings->ButtonOn);
    GameObject* sfx = SettingRow(e, panel, "Button_SFX", kTop - kPitch, "settings/sfx", "Sound effects", [settings] { settings->Button_SFX(); });
    settings->ButtonSFX = Switch(sfx, "ButtonSFX", settings->ButtonOn);
    // The game never vibrates: the switch shows off and stays so.
    GameObject* vibra = SettingRow(e, panel, "Button_Vibation", kTop - 2 * kPitch, "settings/vibra", "Vibration",
                                   [settings] { settings->Button_Vibation(); });
    settings->ButtonVibra = Switch(vibra, "ButtonVibra", settings->ButtonOff);
    SettingRow(e, panel, "Button_Rate", kTop - 3 * kPitch, "settings/rate", "Rate Keyfall", [settings] { settings->Button_Rate(); });
    SettingRow(e, panel, "Button_Privacy", kTop - 4 * kPitch, "settings/privacy", "Privacy policy", [settings] { settings->Button_Privacy(); });
    // The keyboard: its keys in one line, and a tap opens the panel that changes them.
    GameObject* keys = SettingRow(e, panel, "Button_Keys", kTop - 5 * kPitch, nullptr, "", [settings] { settings->Button_Keys(); });
    Caption(keys, "Title", {500, 36}, {0, 18}, "Keyboard", 28, Color::White(), TextAlign::Left)->wrap = false;
    settings->txtKeys = Caption(keys, "txtKeys", {500, 30}, {0, -20}, "", 22, kSoftText, TextAlign::Left);
    settings->txtKeys->wrap = false;
    // It downloads when the page is shown, and again at each showing until a download succeeds.
    BuildPromoPanel(e, page, {links.urlAds, links.urlPackAgeDefault, links.idRate, links.caFile}, {0, -355});
    BuildKeysPanel(e, page, settings);
    return page;
}

// --- the bottom tabs ---

void BuildBottomTabs(Engine& e, GameObject* root, GameMenuManager* menu) {
    GameObject* bar = KeepToBottom(Node(root, "BottomBar", {720, 132}, {0, -574}));
    Picture(bar, {}, kBar, true);
    const std::array<std::pair<const char*, const char*>, 3> tabs{{{"Songs", "menu/iconsongs"}, {"Shop", "menu/iconshop"}, {"Settings", "menu/iconsettings"}}};
    for (int i = 0; i < 3; ++i) {
        GameObject* tab = Node(bar, "ButtonMenuBottom" + std::to_string(i), {240, 132}, {-240.f + 240.f * i, 0});
        Picture(tab, {}, Color::Clear(), true);
        tab->AddComponent<Button>()->onClick = [menu, i] { menu->ButtonMenuBottom(i); };
        // The highlight's bright bar lies under the caption.
        GameObject* on = Node(tab, "FrameOn_Bot", {176, 118}, {0, 2}, {0.5f, 0.5f}, i == 0);
        Whole(on, e.sprites.Get("menu/bottomon"));
        menu->lstFrameOn_Bot.push_back(on);
        Whole(Node(tab, "Icon", {68, 68}, {0, 20}), e.sprites.Get(tabs[static_cast<size_t>(i)].second));
        Caption(tab, "Caption", {200, 30}, {0, -30}, tabs[static_cast<size_t>(i)].first, 22)->wrap = false;
    }
}

// --- the notice that progress is not being saved, just above the bottom tabs on every page ---

void BuildNotSaving(Engine& e, GameObject* root, GameMenuManager* menu) {
    // It only tells: presses go through it to the list below.
    GameObject* notice = KeepToBottom(Node(root, "NotSaving", {690, 50}, {0, -483}, {0.5f, 0.5f}, false));
    Picture(notice, e.sprites.Get("row/rowbg"), Color::Hex(0x5a1838, 0.96f));
    Label* text = Caption(notice, "txtNotSaving", {660, 36}, {0, 0}, "", 21, kGoldText);
    text->wrap = false;
    menu->NotSaving = notice;
    menu->txtNotSaving = text;
}

// --- the rate prompt, over the whole menu ---

GameObject* BuildRate(Engine& e, GameObject* root, GameManager* gameManager) {
    GameObject* rate = Fill(root, "Rate", false);
    Picture(rate, {}, Color{0, 0, 0, 0.6f}, true);   // the menu stays still behind it and takes no taps
    // A popup: its panel (the first child) grows in while it fades in, and the banner shows over the menu.
    rate->AddComponent<CanvasGroup>();
    auto* popup = rate->AddComponent<PopupController>();
    GameObject* panel = Node(rate, "Panel", {600, 700}, {0, 20});
    Picture(panel, e.sprites.Get("rate/panel"), Color::White(), true);
    GameObject* x = MakeButton(panel, "Button_X", {}, {84, 84}, {258, 308}, [popup] { popup->Button_X_Click(); }, "X", 40);
    x->GetComponent<Image>()->color = Color::Clear();
    Whole(Node(panel, "Picture", {220, 160}, {0, 230}), e.sprites.Get("rate/picture"));
    Caption(panel, "Title", {520, 60}, {0, 115}, "Enjoying Keyfall?", 44);
    for (int i = 0; i < 5; ++i)
        Whole(Node(panel, "Star" + std::to_string(i), {76, 76}, {-168.f + 84.f * i, 35}), e.sprites.Get("rate/staron"));
    Caption(panel, "Message", {520, 70}, {0, -40}, "Tell other players with a rating in the store.", 26, kSoftText);
    auto close = [rate] { rate->SetActive(false); };
    GameObject* now = MakeButton(panel, "ButtonRateNow", e.sprites.Get("rate/ratebutton"), {360, 104}, {0, -145}, [gameManager, close] {
        if (SfxManager::instance) SfxManager::instance->SFX_Click();
        gameManager->RateClick();
        close();
    }, "Rate now", 40);
    now->GetComponent<Image>()->sliced = false;
    GameObject* later = MakeButton(panel, "ButtonLater", e.sprites.Get("rate/later"), {360, 104}, {0, -262}, [close] {
        if (SfxManager::instance) SfxManager::instance->SFX_Click();
        close();
    }, "Later", 40);
    later->GetComponent<Image>()->sliced = false;
    return rate;
}

}  // namespace

// The song importer, on an object of its own so that it takes files dropped during a song too, and its line over
// the bottom of the menu's list while it works and a while after.
void BuildImportLine(Engine& e, GameObject* root) {
    auto* importer = e.CreateRoot("SongImporter")->AddComponent<SongImporter>();
    GameObject* lineObject = Node(root, "ImportLine", {690, 60}, {0, -440}, {0.5f, 0.5f}, false);
    Picture(lineObject, {}, kBar);
    importer->lineObject = lineObject;
    importer->line = Caption(lineObject, "Caption", {670, 56}, {0, 0}, "", 26, kSoftText);
    importer->options = MySongPlay::ImportOptions();
    // The import ends on the new song's row.
    importer->onAdded = [](const std::string& hash) {
        if (MySongsPage::instance) MySongsPage::instance->Open(hash);
    };
}

MenuScreen BuildMenuScreen(Engine& e, GameObject* canvas, const ProductLinks& links) {
    MenuScreen out;
    GameObject* managerObject = e.CreateRoot("GameManager", false);
    out.gameManager = managerObject->AddComponent<GameManager>();
    GameManager::idRate = links.idRate;
    out.gameManager->urlPolicy = links.urlPolicy;
    managerObject->SetActive(true);

    GameObject* root = Fill(canvas, "MENUGAME", false);
    out.root = root;
    Picture(Fill(root, "Background"), e.sprites.Get("sky0/sky"), Color::White(), true);
    auto* menu = root->AddComponent<GameMenuManager>();
    out.menu = menu;
    // Clouds drift over the night sky behind everything else, each on its own beat.
    deco::Cloud(e, root, "Cloud0", {-300, 545}, 0.f, 0.8f);
    deco::Cloud(e, root, "Cloud1", {-80, 130}, 1.3f);
    deco::Cloud(e, root, "Cloud2", {-360, -300}, 2.2f, 1.2f);

    // The top bar: the logo, and the gold gift beside the gold counter (which is drawn over every screen). Under a
    // cut-out it stands lower, as the gold counter does.
    GameObject* topBar = Node(root, "TopBar", {720, 100}, {0, 0});
    deco::BelowCutOut(topBar);
    KeepToTop(topBar);
    Whole(Node(topBar, "Logo", {190, 89}, {-250, 590}), e.sprites.Get("loading/logo"));
    GameObject* gift = MakeButton(topBar, "ButtonCoinMenu", e.sprites.Get("row/ad"), {104, 60}, {96, 592}, [menu] { menu->ButtonCoinMenu_Click(); });
    gift->GetComponent<Image>()->sliced = false;
    deco::Glint(e, gift);
    deco::AdSpinner(e, gift);
    std::string amount("+");
    amount.append(std::to_string(CurencyManager::kFreeGold)).append("<sprite=0>");
    Label* free = Caption(topBar, "GiftGold", {110, 34}, {-14, 592}, amount, 26, kGoldText, TextAlign::Right);
    free->spriteSheet = e.sprites.Sheet("gold");
    free->wrap = false;

    GameObject* songs = Fill(root, "PageSongs");
    BuildPanel(e, songs, menu);
    BuildTopTabs(e, songs, menu);
    out.list = BuildList(e, songs);
    menu->ListLevelMenu = out.list;
    menu->lstSceneBot = {songs, BuildShopPage(e, root), BuildSettingsPage(e, root, links)};
    BuildBottomTabs(e, root, menu);
    BuildNotSaving(e, root, menu);
    BuildMySongsPage(e, root);
    BuildImportLine(e, root);
    out.rate = BuildRate(e, root, out.gameManager);
    return out;
}

}  // namespace kf
