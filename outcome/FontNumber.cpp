// The score label's digit sprites and its pulse and pop animations.
#include "outcome/FontNumber.h"

#include <charconv>

#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

void FontNumber::AppendDigitSprites(std::string& out, int number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    for (const char* c = digits; c != end; ++c) {
        out += "<sprite=";
        out += *c;
        out += '>';
    }
}

void FontNumber::Start() {
    MyText = gameObject->GetComponent<Label>();
    if (MyText) MyText->SetText("");
}

Label* FontNumber::Text() {
    if (!MyText) MyText = gameObject->GetComponent<Label>();
    return MyText;
}

void FontNumber::ShakeScore(int iscore) {
    Label* label = Text();
    if (!label) return;
    // Only the shrink steps are keyed to the label: a new pulse stops a shrinking one where it is, while a grow
    // step still running keeps going and the newest tween's value wins on the scale.
    Tweens::Kill(label);
    GameObject* o = gameObject;
    Tweens::Scale(o, 1.1f, 0.1f).From(1.f).SetEase(Ease::Linear).OnComplete([o, label] {
        Tweens::Scale(o, 1.f, 0.1f).SetEase(Ease::Linear).SetTarget(label);
    });
    text_.clear();
    AppendDigitSprites(text_, iscore);
    label->SetText(text_);
}

void FontNumber::ShakeCombo(int value) {
    Label* label = Text();
    if (!label) return;
    if (value == 0) {
        label->SetText("");
        return;
    }
    Tweens::Kill(label);
    GameObject* o = gameObject;
    Tweens::Scale(o, 1.f, 0.1f).From(0.f).SetEase(Ease::Linear).SetTarget(label).OnComplete([o, label] {
        Tweens::Scale(o, 0.f, 0.1f).SetDelay(0.8f).SetEase(Ease::Linear).SetTarget(label);
    });
    text_ = "<sprite=10>";
    AppendDigitSprites(text_, value);
    label->SetText(text_);
}

void FontNumber::Reset() {
    if (Label* label = Text()) label->SetText("");
}

}  // namespace kf
