// Behaviour of the UI data kinds that needs more than a field.
#include "platform/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace kf {

void Label::SetText(std::string_view t) {
    // Equal text returns before parsing, so flipping richText alone leaves the old runs and
    // version.
    if (t == text_) return;
    text_.assign(t.data(), t.size());
    if (richText) {
        ParseRichText(text_, runs_);
    } else {
        // Line breaks still break lines; everything else is one run of text.
        runs_.clear();
        for (std::string_view rest = text_;;) {
            const size_t nl = rest.find('\n');
            // Empty pieces add no run but their breaks remain: "a\n\nb" becomes a, break, break,
            // b.
            if (const auto line = rest.substr(0, nl); !line.empty()) {
                RichRun run;
                run.text = std::string(line);
                runs_.push_back(std::move(run));
            }
            if (nl == std::string_view::npos) break;
            RichRun br;
            br.kind = RichRun::Kind::LineBreak;
            runs_.push_back(std::move(br));
            rest.remove_prefix(nl + 1);
        }
    }
    ++version_;
}

void Button::OnPointerUp(const PointerEvent&, bool overSameHandler) {
    // Released before Click, so onClick already sees this press gone from IsPressed; the guard
    // keeps an unmatched release from going below zero.
    if (pressed_ > 0) --pressed_;
    if (overSameHandler) Click();
}

void Button::Click() {
    if (interactable && onClick) onClick();
}

float Canvas::ScaleFactor(Vector2 screen) const {
    // A screen without area would send log2 to minus infinity or NaN.
    if (screen.x <= 0 || screen.y <= 0) return 1.f;
    const float lw = std::log2(screen.x / referenceResolution.x);
    const float lh = std::log2(screen.y / referenceResolution.y);
    if (screenMatchMode == ScreenMatch::Expand) return std::exp2(std::min(lw, lh));
    // With reference 720x1280, a 1440x1280 screen gives lw = 1, lh = 0: weight 0.5 yields 2^0.5,
    // about 1.41, while Expand yields 1.
    return std::exp2(lw + (lh - lw) * matchWidthOrHeight);
}

void Canvas::Awake() {
    gameObject->isUI = true;
    // Without a current engine the canvas is only marked as UI, not fitted.
    if (auto* e = Engine::CurrentOrNull()) e->FitCanvas(*this);
}

}  // namespace kf
