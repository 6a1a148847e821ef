#include "platform/win32/command_line.hpp"

namespace korvane {
namespace {

void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Each backslash before a quote is doubled, and the quote itself escaped.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line.push_back(c);
    }
    // Backslashes before the closing quote would escape it: doubled.
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

}  // namespace

std::wstring windows_command_line(const std::wstring& program,
                                  const std::vector<std::wstring>& args) {
    // The program's name ends at the next double quote, whatever precedes it, so it takes no
    // escapes (a path holds no double quote).
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& arg : args) {
        line.push_back(L' ');
        append_argument(line, arg);
    }
    return line;
}

}  // namespace korvane
