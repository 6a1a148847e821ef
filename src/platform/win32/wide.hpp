#pragma once
// UTF-16, the Windows API's text, and the program's UTF-8, converted at every call.

#include <string>
#include <string_view>

namespace korvane {

// Every invalid UTF-8 sequence becomes U+FFFD.
std::wstring widen(std::string_view text);
// Every unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);
// False when the text holds an unpaired surrogate, which has no UTF-8 form.
bool is_valid_utf16(std::wstring_view text);

}  // namespace korvane
