#pragma once
// UTF-8 and UTF-16 through the Windows API's own converters, for the Windows tests' programs
// (the probe, the wsl.exe stand-in) and fixtures. They are not the program's converters on
// purpose: a test that set and read text through the code under test would pass whatever that
// code did to it.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

inline std::string utf8(std::wstring_view text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

inline std::wstring utf16(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()))));
    return out;
}

// The arguments after the program's name, as the system splits the command line, in UTF-8.
inline std::vector<std::string> program_arguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8(argv[i]));
    }
    LocalFree(argv);
    return args;
}

}  // namespace korvane::testing
