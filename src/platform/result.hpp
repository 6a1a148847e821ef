#pragma once
// Errors are values: a result or the message that says why not.

#include <expected>
#include <string>

namespace korvane {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for returning a message as the error of a Result.
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace korvane
