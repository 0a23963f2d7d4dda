// libFuzzer target for the labels' rich text: any text (catalogue names, downloaded texts) parses into runs whose
// sprite numbers and sizes are in range, and whose visible text is never longer than the text itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = kf::ParseRichText(text);
    size_t visible = 0;
    for (const auto& r : runs) {
        if (r.kind == kf::RichRun::Kind::Text) visible += r.text.size();
        if (r.kind == kf::RichRun::Kind::Sprite && (r.sprite < 0 || r.sprite > static_cast<int>(kf::kMaxSprite))) __builtin_trap();
        if (!std::isfinite(r.sizeScale) || r.sizeScale < 0 || r.sizeScale > kf::kMaxSizePercent / 100.f) __builtin_trap();
        if (r.sizeUnits && (!std::isfinite(*r.sizeUnits) || *r.sizeUnits < 0 || *r.sizeUnits > kf::kMaxSizeUnits)) __builtin_trap();
    }
    if (visible > text.size()) __builtin_trap();
    (void)kf::PlainText(runs);
    return 0;
}
