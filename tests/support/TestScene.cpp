// The test scene: a canvas with a background, a title with inline sprites and colours, a fading group and a
// button that counts its clicks into a label and the progress store.
#include "support/TestScene.h"

#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/ScrollList.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Creates the child, marks it as UI and gives it size, position and colour before the caller adds
// more. The returned object is where callers hang extra components, such as the button or the
// spinner in BuildTestScene.
GameObject* AddImage(GameObject* parent, const char* name, Vector2 size, Vector2 pos, Color color) {
    GameObject* o = parent->AddChild(name);
    o->isUI = true;
    o->SetSize(size);
    o->SetAnchoredPosition(pos);
    o->AddComponent<Image>()->color = color;
    return o;
}

GameObject* AddLabel(GameObject* parent, const char* name, const char* text, Vector2 size, Vector2 pos, float fontSize) {
    GameObject* o = parent->AddChild(name);
    o->isUI = true;
    o->SetSize(size);
    o->SetAnchoredPosition(pos);
    auto* l = o->AddComponent<Label>();
    l->fontSize = fontSize;
    l->SetText(text);
    return o;
}

// Counts clicks of its button.
class ClickCounter : public Component {
public:
    // Must be set before the first click, because Clicked uses it without a check. BuildTestScene
    // sets it right after adding the component.
    Label* label = nullptr;
    int count = 0;
    void Clicked() {
        ++count;
        label->SetText("Clicked " + std::to_string(count));
        // Stores the running total rather than adding to the stored value, so a new scene whose
        // counter starts at 0 writes 1 on its first click, whatever the store held.
        Engine::Current().store.SetInt("TEST_CLICKS", count);
    }
};
// Turns its object at a steady rate (shows rotated, nine-sliced drawing).
class Spin : public Component {
public:
    float degreesPerSecond = 30;
protected:
    // The remainder keeps the angle below a full turn however long the scene runs: 359.75 plus a
    // step of 0.5 gives 0.25. At 30 degrees per second a turn takes 12 seconds.
    void Update() override { gameObject->localRotation = std::fmod(gameObject->localRotation + degreesPerSecond * Time::deltaTime(), 360.f); }
};

// Sweeps a filled image from empty to full, over and over.
class FillSweep : public Component {
public:
    Image* image = nullptr;
    float period = 3;
protected:
    // The fill follows the clock, not a sum of frame times, so it does not depend on the frame
    // rate. With a period of 3, time 4.5 leaves 1.5 and gives a fill of 0.5; at time 6 it is back
    // at 0.
    void Update() override { image->fillAmount = static_cast<float>(std::fmod(Time::time(), static_cast<double>(period)) / period); }
};

// A recycled list of 100 rows, each with a head picture and a rich-text label.
void AddList(Engine& engine, GameObject* root) {
    GameObject* listObject = AddImage(root, "ListRows", {320, 440}, {-180, 0}, Color::Hex(0x0d0a26, 0.85f));
    auto* list = listObject->AddComponent<ScrollList>();
    list->rowHeight = 56;
    list->spacing = 4;
    const SpriteSheet* heads = engine.sprites.Sheet("heads");
    const SpriteSheet* hearts = engine.sprites.Sheet("hearts");
    // Builds only what all rows share; whatever depends on the row's index is left to bindRow. The
    // two are tied by the child names "Back", "Head" and "Text", which bindRow looks up and uses
    // without a null check, so a rename must be made in both.
    list->createRow = [hearts](GameObject* row) {
        GameObject* back = row->AddChild("Back");
        back->rect.anchorMin = {0, 0};
        back->rect.anchorMax = {1, 1};
        back->rect.sizeDelta = {-8, 0};
        back->SetAnchoredPosition({0, 0});
        back->AddComponent<Image>()->raycastTarget = false;
        GameObject* head = AddImage(row, "Head", {48, 48}, {0, 0}, Color::White());
        head->rect.anchorMin = head->rect.anchorMax = {0, 0.5f};
        head->SetAnchoredPosition({34, 0});
        head->GetComponent<Image>()->raycastTarget = false;
        GameObject* text = AddLabel(row, "Text", "", {240, 56}, {0, 0}, 26);
        text->rect.anchorMin = text->rect.anchorMax = {0, 0.5f};
        text->SetAnchoredPosition({190, 0});
        auto* label = text->GetComponent<Label>();
        label->align = TextAlign::Left;
        label->wrap = false;
        label->spriteSheet = hearts;
    };
    // Sets colour, picture and text anew on every call, since a recycled row still shows its
    // former index. Index 21 gives the odd colour 0x2a2170, head 1 (21 % 20) and sprite 1 in the
    // text, as 21 divides by 3.
    list->bindRow = [heads](GameObject* row, int index) {
        row->FindPath("Back")->GetComponent<Image>()->color = Color::Hex(index % 2 ? 0x2a2170 : 0x3a2f8f);
        // Without the "heads" sheet the row keeps its plain white box. The remainder repeats the
        // pictures, so 100 rows use indices 0 to 19 five times each.
        if (heads) row->FindPath("Head")->GetComponent<Image>()->sprite = {heads, index % 20};
        row->FindPath("Text")->GetComponent<Label>()->SetText(
            "Row <color=#ffd54a>" + std::to_string(index) + "</color> <sprite=" + std::to_string(index % 3 == 0 ? 1 : 0) + ">");
    };
    // Set last, so that both callbacks and the row sizes are in place before the list has any rows
    // to make.
    list->SetCount(100);
}
}  // namespace

GameObject* BuildTestScene(Engine& engine) {
    GameObject* root = engine.CreateRoot("TestScene");
    root->AddComponent<Canvas>()->matchWidthOrHeight = 1.f;
    AddImage(root, "Background", {720, 1280}, {0, 0}, Color::Hex(0x1b1446));
    AddImage(root, "RedBox", {200, 200}, {-200, 400}, Color::Hex(0xff0000));

    GameObject* title = AddLabel(root, "Title", "<color=#ffd54a>Key</color>fall <sprite=0><sprite=1>", {680, 120}, {0, 560}, 72);
    title->GetComponent<Label>()->spriteSheet = engine.sprites.Sheet("score");   // the digits sheet

    // Made by hand instead of through AddImage because the group has no picture of its own; the
    // fade is set on it, while GroupBox keeps an opaque colour.
    GameObject* group = root->AddChild("FadingGroup");
    group->isUI = true;
    group->SetSize({720, 300});
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    AddImage(group, "GroupBox", {300, 200}, {150, 0}, Color::Hex(0x40c4ff));

    GameObject* button = AddImage(root, "ButtonTest", {360, 120}, {0, -300}, Color::Hex(0x7c4dff));
    GameObject* count = AddLabel(button, "ClickCount", "Clicked 0", {360, 120}, {0, 0}, 44);
    // The counter sits on the root while its label is a child of the button. The click handler
    // keeps a plain pointer to the counter, so the counter must live as long as the button can be
    // clicked.
    auto* counter = root->AddComponent<ClickCounter>();
    counter->label = count->GetComponent<Label>();
    button->AddComponent<Button>()->onClick = [counter] { counter->Clicked(); };

    AddList(engine, root);
    GameObject* spinner = AddImage(root, "SpinTile", {110, 180}, {200, 400}, Color::White());
    spinner->GetComponent<Image>()->sprite = engine.sprites.Get("theme0/tile");
    spinner->AddComponent<Spin>();
    GameObject* bar = AddImage(root, "FillBar", {600, 28}, {0, -470}, Color::Hex(0x69f0ae));
    auto* barImage = bar->GetComponent<Image>();
    barImage->filled = true;
    barImage->fillMethod = FillMethod::Horizontal;
    // FillSweep uses its image on each update without a check, so the pointer is set as soon as
    // the component is added.
    bar->AddComponent<FillSweep>()->image = barImage;
    return root;
}

}  // namespace kf
