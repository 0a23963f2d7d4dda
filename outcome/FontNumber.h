// The in-game score label: shows numbers as inline digit sprites of the label's sprite font and pulses at every
// scoring touch. Sprite d of the font is digit d, sprite 10 the mark shown before a combo count.
#pragma once
#include <string>

#include "platform/Component.h"

namespace kf {

class Label;

class FontNumber : public Component {
public:
    // The rich-text label on the same object; looked up at Start, when its text is also emptied.
    Label* MyText = nullptr;

    // Shows the score and pulses the label: 1 -> 1.1 over 0.1 s, then back to 1 over 0.1 s.
    void ShakeScore(int iscore);
    // Shows the combo mark and the count, popping in over 0.1 s and out 0.8 s later; 0 clears the label.
    void ShakeCombo(int value);
    // Empties the label.
    void Reset();

    // "<sprite=d>" for each decimal digit d of `number`, in order (0 is the single tag for sprite 0), appended to
    // `out` (no allocation once `out` has grown).
    static void AppendDigitSprites(std::string& out, int number);

protected:
    void Start() override;

private:
    // The label, looked up now if Start has not run yet (a call before the first frame must still show).
    [[nodiscard]] Label* Text();
    std::string text_;   // the label's next text, kept so that a score a touch allocates nothing
};

}  // namespace kf
