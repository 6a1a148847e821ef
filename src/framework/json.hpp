#pragma once
// JSON values as pages send and receive them; objects keep their members in insertion order.

#include <nlohmann/json.hpp>

namespace korvane::framework {

using Json = nlohmann::ordered_json;

}  // namespace korvane::framework
