#pragma once
// Text values of the current user's registry (HKEY_CURRENT_USER), for the entries through
// which Windows starts the program.

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

// The REG_SZ value `name` of the key (an empty name: the key's default value), making the key
// and the keys above it where they are missing.
Result<void> set_user_registry_text(std::wstring_view key, std::wstring_view name,
                                    std::wstring_view value);
// The value's text; nothing when the key or the value is not there.
Result<std::optional<std::wstring>> user_registry_text(std::wstring_view key,
                                                       std::wstring_view name);
// Removing a value that is not there succeeds.
Result<void> delete_user_registry_value(std::wstring_view key, std::wstring_view name);

}  // namespace korvane
