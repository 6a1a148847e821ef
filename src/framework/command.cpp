/*
 * Reads typed arguments out of a command call's JSON args. Each reader looks the key up once
 * through member. It then returns the value, or an error text that names both the key and the
 * command, built by missing or wrong_type.
 */
#include "framework/command.hpp"

#include <fmt/format.h>

namespace korvane::framework {
namespace {

std::string missing(const CommandCall& call, std::string_view key) {
    return fmt::format("invalid args `{}` for command `{}`: missing required key {}", key,
                       call.name, key);
}

// The found kind comes from the Json value itself, so the text shows both what was wanted and what
// the page actually sent.
std::string wrong_type(const CommandCall& call, std::string_view key, std::string_view wanted,
                       const Json& value) {
    return fmt::format("invalid args `{}` for command `{}`: expected {}, got {}", key, call.name,
                       wanted, value.type_name());
}

// Gives null when the key is absent; otherwise it points into call.args, so the pointer is valid
// only while the call stays unchanged.
const Json* member(const CommandCall& call, std::string_view key) {
    const auto found = call.args.find(key);
    return found == call.args.end() ? nullptr : &*found;
}

}  // namespace

Result<std::string> CommandCall::required_text(std::string_view key) const {
    const Json* value = member(*this, key);
    if (value == nullptr) {
        return fail(missing(*this, key));
    }
    if (!value->is_string()) {
        return fail(wrong_type(*this, key, "a string", *value));
    }
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandCall::optional_text(std::string_view key) const {
    const Json* value = member(*this, key);
    // A present null takes the same path as an absent key, so {"title": null} yields an empty
    // optional rather than a type error.
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return fail(wrong_type(*this, key, "a string or null", *value));
    }
    return std::optional<std::string>(value->get<std::string>());
}

Result<bool> CommandCall::required_bool(std::string_view key) const {
    const Json* value = member(*this, key);
    if (value == nullptr) {
        return fail(missing(*this, key));
    }
    if (!value->is_boolean()) {
        return fail(wrong_type(*this, key, "a boolean", *value));
    }
    return value->get<bool>();
}

}  // namespace korvane::framework
