// JSON for the whole game is nlohmann-json.
#pragma once
#include <nlohmann/json.hpp>

namespace kf {
using Json = nlohmann::json;
}
