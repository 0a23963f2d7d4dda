// The test scene: a canvas with a background, a title with inline sprites and colours, a fading group and a
// button that counts its clicks into a label and the progress store.
#include "app/TestScene.h"

#include "platform/Engine.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Anchors and pivot keep their defaults, so pos counts from the parent's centre. The object is
// returned so that a caller can add to it, as ButtonTest does with its Button.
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
    // Must be set before the first click, because Clicked uses it without a null check.
    Label* label = nullptr;
    // Starts at 0 to agree with the label's first text, "Clicked 0". It is not read back from the
    // store, so the first click writes 1 whatever was saved before.
    int count = 0;
    void Clicked() {
        ++count;
        label->SetText("Clicked " + std::to_string(count));
        Engine::Current().store.SetInt("TEST_CLICKS", count);
    }
};
}  // namespace

GameObject* BuildTestScene(Engine& engine) {
    GameObject* root = engine.CreateRoot("TestScene");
    root->AddComponent<Canvas>()->matchWidthOrHeight = 1.f;
    AddImage(root, "Background", {720, 1280}, {0, 0}, Color::Hex(0x1b1446));
    AddImage(root, "RedBox", {200, 200}, {-200, 400}, Color::Hex(0xff0000));

    // The two sprite tags take their pictures from the sheet assigned just below.
    GameObject* title = AddLabel(root, "Title", "<color=#ffd54a>Key</color>fall <sprite=0><sprite=1>", {680, 120}, {0, 560}, 72);
    title->GetComponent<Label>()->spriteSheet = engine.sprites.Sheet("digits");

    GameObject* group = root->AddChild("FadingGroup");
    group->isUI = true;
    group->SetSize({720, 300});
    // GroupBox's own colour is opaque, so any fading seen on it comes from this group.
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    AddImage(group, "GroupBox", {300, 200}, {150, 0}, Color::Hex(0x40c4ff));

    GameObject* button = AddImage(root, "ButtonTest", {360, 120}, {0, -300}, Color::Hex(0x7c4dff));
    GameObject* count = AddLabel(button, "ClickCount", "Clicked 0", {360, 120}, {0, 0}, 44);
    auto* counter = root->AddComponent<ClickCounter>();
    counter->label = count->GetComponent<Label>();
    // The handler keeps a plain pointer to the counter, which sits on the root above the button,
    // so the counter must stay for as long as the button can be clicked.
    button->AddComponent<Button>()->onClick = [counter] { counter->Clicked(); };
    return root;
}

}  // namespace kf
