// The theme shop with its designer values, inside the menu's shop panel (720 x 1280 UI units, readable at
// 450 x 800 pixels): title, preview, the action under it, the items in two rows.
#include "app/ShopScreen.h"

#include <string>

#include "app/Decorations.h"
#include "app/UiBuild.h"
#include "menu/InfoItem.h"
#include "menu/ShopManager.h"

namespace kf {

using namespace ui;

namespace {

constexpr Vector2 kActionSize{300, 100};
constexpr float kActionY = 0;
constexpr float kItemSide = 130;
constexpr float kItemPitch = 156;
constexpr float kRow0 = -150, kRow1 = -326;

GameObject* ActionButton(Engine& e, GameObject* panel, const char* name, const char* sprite, std::function<void()> onClick) {
    GameObject* b = MakeButton(panel, name, e.sprites.Get(sprite), kActionSize, {0, kActionY}, std::move(onClick));
    b->GetComponent<Image>()->sliced = false;
    b->SetActive(false);
    return b;
}

InfoItem* Item(Engine& e, GameObject* panel, int32_t id, const Sprite& face, Vector2 pos) {
    GameObject* o = Node(panel, "Item" + std::to_string(id), {kItemSide, kItemSide}, pos);
    Image* img = Picture(o, face, Color::White(), true);
    img->sliced = false;
    auto* item = o->AddComponent<InfoItem>();
    item->id = id;
    if (id >= 0 && static_cast<size_t>(id) < ShopLayout::kThemes.size()) {
        item->type = ShopLayout::kThemes[static_cast<size_t>(id)].type;
        item->price = ShopLayout::kThemes[static_cast<size_t>(id)].price;
    }
    o->AddComponent<Button>()->onClick = [item] { item->ButtonItem_Click(); };
    // The frame is a little larger than the item, drawn over it.
    GameObject* frame = Node(o, "FrameChoose", {kItemSide + 20, kItemSide + 20}, {0, 0}, {0.5f, 0.5f}, false);
    Picture(frame, e.sprites.Get("shop/itemframe"))->sliced = false;
    item->FrameChoose = frame;
    return item;
}

}  // namespace

ShopManager* BuildShopScreen(Engine& e, GameObject* page) {
    GameObject* panel = Node(page, "ShopManager", {660, 1000}, {0, 40});
    Picture(panel, e.sprites.Get("shop/panel"));
    auto* shop = panel->AddComponent<ShopManager>();
    Text(Node(panel, "Title", {560, 80}, {0, 420}), "Theme shop", 52);

    // The preview keeps the art's proportions (450 x 660) and sits under the title.
    GameObject* preview = Node(panel, "imgPreview", {212, 311}, {0, 216});
    shop->imgPreview = Picture(preview, {});
    shop->imgPreview->sliced = false;
    for (size_t i = 0; i < ShopLayout::kThemes.size(); ++i)
        shop->lstPreview.push_back(e.sprites.Get("theme" + std::to_string(i) + "/preview"));

    GameObject* inuse = Node(panel, "Inuse", kActionSize, {0, kActionY}, {0.5f, 0.5f}, false);
    Picture(inuse, e.sprites.Get("shop/inuse"));
    Text(Node(inuse, "Caption", kActionSize), "In use", 40);
    shop->Inuse = inuse;
    shop->ButtonUse = ActionButton(e, panel, "ButtonUse", "shop/use", [shop] { shop->ButtonUse_Click(); });
    Text(Node(shop->ButtonUse, "Caption", kActionSize), "Use", 44);
    deco::Pulse(shop->ButtonUse);
    shop->ButtonAds = ActionButton(e, panel, "ButtonAds", "shop/ad", [shop] { shop->ButtonAds_Click(); });
    Text(Node(shop->ButtonAds, "Caption", {170, 100}, {8, 0}), "Unlock", 40);
    deco::Glint(e, shop->ButtonAds);
    deco::AdSpinner(e, shop->ButtonAds);
    shop->ButtonGold = ActionButton(e, panel, "ButtonGold", "shop/gold", [shop] { shop->ButtonGold_Click(); });
    // White on the gold face reads at a glance; the coin sprite says it is gold.
    shop->txtPriceGold = Text(Node(shop->ButtonGold, "txtPriceGold", {220, 80}, {30, 0}), "", 44);
    shop->txtPriceGold->spriteSheet = e.sprites.Sheet("gold");
    shop->txtPriceGold->wrap = false;
    deco::Glint(e, shop->ButtonGold);

    // Four themes on the first row, two and the coming-soon item on the second.
    for (int32_t id = 0; id < static_cast<int32_t>(ShopLayout::kThemes.size()); ++id) {
        const bool first = id < 4;
        const float x = first ? (static_cast<float>(id) - 1.5f) * kItemPitch : (static_cast<float>(id - 4) - 1.f) * kItemPitch;
        Item(e, panel, id, e.sprites.Get("theme" + std::to_string(id) + "/item"), {x, first ? kRow0 : kRow1});
    }
    const Vector2 soonAt{kItemPitch, kRow1};
    Item(e, panel, InfoItem::kComingSoon, e.sprites.Get("shop/comingsoon"), soonAt);

    // The coming-soon label pops above its item, over everything else of the panel.
    GameObject* soon = Node(panel, "ComingSoon", {300, 80}, {soonAt.x - 40, soonAt.y + kItemSide / 2 + 30});
    Picture(soon, e.sprites.Get("shop/soonbubble"));
    Text(Node(soon, "Caption", {280, 70}, {0, 4}), "Coming soon", 34);
    soon->localScale = {0, 0};
    shop->ComingSoon = soon;
    return shop;
}

}  // namespace kf
