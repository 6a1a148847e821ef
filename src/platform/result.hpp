#pragma once
// Errors are values: a result or the message that says why not.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace korvane {

// std::expected that cannot be dropped: libstdc++ 12's expected carries no [[nodiscard]], so
// `f();` on a fallible call would lose its failure without a word. Everything else is
// std::expected's own; an std::expected of the same types converts into it.
template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
    using Base = std::expected<T, E>;

  public:
    using Base::Base;
    Expected() = default;
    Expected(const Base& other) : Base(other) {}
    Expected(Base&& other) : Base(std::move(other)) {}

    // std::expected's own comparisons, each taking this type as it is: through the base class,
    // the comparison with a value would also take another of these for a value, and comparing
    // with an unexpected would be ambiguous.
    friend bool operator==(const Expected& a, const Expected& b) {
        return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    }
    template <class G>
    friend bool operator==(const Expected& a, const std::unexpected<G>& error) {
        return static_cast<const Base&>(a) == error;
    }
    template <class U>
    requires(!std::is_void_v<T> && !std::is_base_of_v<Base, U>) friend bool operator==(
        const Expected& a, const U& value) {
        return a.has_value() && *a == value;
    }
};

template <class T>
using Result = Expected<T, std::string>;

// Shorthand for returning a message as the error of a Result.
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace korvane
