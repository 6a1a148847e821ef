#pragma once
// The command line a Windows program receives: one text that the program splits into its
// arguments by the rules of CommandLineToArgvW (and of the C runtime's start-up).

#include <string>
#include <vector>

namespace korvane {

// The program between double quotes, then each argument: as it is when it is not empty and
// holds no blank, tab, line break or double quote; otherwise between double quotes, with the
// backslashes before a double quote (and before the closing one) doubled and the quote escaped.
std::wstring windows_command_line(const std::wstring& program,
                                  const std::vector<std::wstring>& args);

}  // namespace korvane
