#pragma once
// UTF-16, the Windows API's text, and the program's UTF-8, converted at every call: the one
// converter of the Windows code, the platform's and the desktop backend's.
//
// A header of the Windows build alone. Its texts are std::wstring because the Windows API's are:
// there wchar_t is one UTF-16 code unit, and a caller hands the result to the system as it is.
// char16_t would mean the same on every system, but every call of the API would then cast it
// back to wchar_t, and nothing portable needs UTF-16 in memory (wsl.exe's output is bytes,
// platform/text.hpp reads them). On Linux wchar_t is a 32-bit code unit, so these functions
// would be wrong there: the Linux build neither compiles them nor exports this header.

#ifndef _WIN32
#error "platform/wide.hpp is for the Windows build: only there is wchar_t a UTF-16 code unit"
#endif

#include <string>
#include <string_view>

namespace korvane {

// Every invalid UTF-8 sequence becomes U+FFFD.
std::wstring widen(std::string_view text);
// Every unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);
// False when the text holds an unpaired surrogate, which has no UTF-8 form: text from another
// program that is refused rather than repaired.
bool is_valid_utf16(std::wstring_view text);

}  // namespace korvane
