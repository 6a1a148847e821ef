#pragma once
// Strict reading of the small JSON records the program stores and receives: one object whose
// known members are strings or null, or the same values as an array in a fixed order.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct RecordField {
    enum class State { absent, null, text };
    State state = State::absent;
    std::string value;
};

// Reads `text` (which must be UTF-8) as exactly one JSON value with only JSON white space
// around it, up to its last byte:
// - an object: members named in `keys` must be strings or null and may occur once; other
//   members may hold any JSON value (numbers of any size included) and repeat;
// - an array: at most keys.size() strings or nulls, taken in the order of `keys`.
// Gives one field per key, or nothing for any other text. A byte-order mark is not white space.
std::optional<std::vector<RecordField>> read_string_record(std::string_view text,
                                                           std::span<const std::string_view> keys);

}  // namespace korvane
