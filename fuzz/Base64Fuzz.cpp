// libFuzzer target for Base64: any text decodes or is refused with a reason; what decodes re-encodes to text that
// decodes to the same bytes, and any bytes survive an encode and decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto decoded = kf::Base64Decode(bytes, &error)) {
        auto again = kf::Base64Decode(kf::Base64Encode(*decoded));
        if (!again || *again != *decoded) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();   // a refusal always says what is wrong
    }
    auto round = kf::Base64Decode(kf::Base64Encode(bytes));
    if (!round || *round != bytes) __builtin_trap();
    return 0;
}
