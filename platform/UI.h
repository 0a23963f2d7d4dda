// UI object kinds as data: images, raw images, labels with rich text, group alphas, buttons and the canvas.
// Backends draw them in hierarchy order; nothing here draws.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/EventSystem.h"
#include "platform/Math.h"
#include "platform/RichText.h"
#include "platform/Sprites.h"

namespace kf {

// Something drawn with a colour. `raycastTarget` makes it take presses (the topmost one under a point wins).
class Graphic : public Component {
public:
    Graphic() { kinds_ |= kGraphic; }
    static constexpr Kind kKind = kGraphic;
    using KindClass = Graphic;
    Color color = Color::White();
    bool raycastTarget = true;
    [[nodiscard]] float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }
};

enum class FillMethod { Vertical, Horizontal };   // vertical fills from the bottom, horizontal from the left

class Image : public Graphic {
public:
    Sprite sprite;
    float fillAmount = 1.f;            // 0..1
    FillMethod fillMethod = FillMethod::Vertical;
    bool filled = false;               // only a filled image uses fillAmount
    bool sliced = true;                // nine-slice when the frame has borders
    bool preserveAspect = false;
};

class RawImage : public Graphic {
public:
    TexturePtr texture;
};

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

class Label : public Graphic {
public:
    Label() { raycastTarget = false; }
    [[nodiscard]] const std::string& text() const { return text_; }
    // Copies the text into the label's own buffer and parses it into its runs, reusing both.
    void SetText(std::string_view t);
    float fontSize = 36;               // UI units
    bool bold = true;
    TextAlign align = TextAlign::Center;
    TextVAlign valign = TextVAlign::Middle;
    bool wrap = true;
    // False: the text is shown exactly as it stands, no tag obeyed (text from outside the game). Set before SetText.
    bool richText = true;
    const SpriteSheet* spriteSheet = nullptr;   // for <sprite=N>
    [[nodiscard]] const std::vector<RichRun>& Runs() const { return runs_; }
    [[nodiscard]] std::string PlainText() const { return kf::PlainText(runs_); }
    // Grows whenever the text changes, so backends re-lay-out only what changed.
    [[nodiscard]] uint64_t Version() const { return version_; }
private:
    std::string text_;
    std::vector<RichRun> runs_;
    uint64_t version_ = 0;
};

// Multiplies the alpha of everything below it; can stop its subtree from taking presses.
class CanvasGroup : public Component {
public:
    CanvasGroup() { kinds_ |= kCanvasGroup; }
    static constexpr Kind kKind = kCanvasGroup;
    using KindClass = CanvasGroup;
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Runs `onClick` when a press that began over the button ends over it. The button's own object (or a child)
// must carry a Graphic that takes presses.
class Button : public PointerHandler {
public:
    Button() { kinds_ |= kButton; }
    static constexpr Kind kKind = kButton;
    using KindClass = Button;
    std::function<void()> onClick;
    bool interactable = true;
    // True while a press that began on this button is held.
    [[nodiscard]] bool IsPressed() const { return pressed_ > 0; }
    void OnPointerDown(const PointerEvent&) override { ++pressed_; }
    void OnPointerUp(const PointerEvent&, bool overSameHandler) override;
    // Runs the handler as a completed press would (for code paths such as the back key).
    void Click();
private:
    int pressed_ = 0;
};

// The root of a UI tree. Its rectangle becomes the canvas size the scaler computes from the screen; its scale maps
// UI units to scene units so that the canvas fills the camera's view.
class Canvas : public Component {
public:
    // How the scale follows the screen: a blend of the width and height ratios by `matchWidthOrHeight`, or the
    // whole reference resolution kept in view (the smaller ratio: a screen taller than the reference grows the
    // canvas's height, a wider one its width).
    enum class ScreenMatch { MatchWidthOrHeight, Expand };
    Vector2 referenceResolution{720, 1280};
    ScreenMatch screenMatchMode = ScreenMatch::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.5f;   // 0 = match width, 1 = match height
    // Pixels per UI unit for a screen, by the match weight (a log-space blend of the width and height ratios).
    [[nodiscard]] float ScaleFactor(Vector2 screenPixels) const;
protected:
    void Awake() override;
};

}  // namespace kf
