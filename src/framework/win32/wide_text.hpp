#pragma once
// The Windows API's UTF-16 and the program's UTF-8, converted where the desktop parts call the
// system.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::framework::win32 {

// An invalid UTF-8 sequence becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);
// None when the text holds an unpaired surrogate: for text from another program, which is
// refused rather than repaired.
std::optional<std::string> to_utf8_strict(std::wstring_view text);

}  // namespace korvane::framework::win32
