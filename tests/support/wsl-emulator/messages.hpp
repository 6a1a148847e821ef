#pragma once
// What wsl.exe itself prints for its own failures and successes, as the real tool words them
// (CR LF line ends). The emulator prints them, and its tests compare against these same texts.

#include <string_view>

namespace korvane::wsl_emulator {

inline constexpr std::string_view NO_DISTRIBUTIONS =
    "Windows Subsystem for Linux has no installed distributions.\r\n"
    "You can resolve this by installing a distribution with the instructions below:\r\n"
    "\r\n"
    "Use 'wsl.exe --list --online' to list available distributions\r\n"
    "and 'wsl.exe --install <Distro>' to install.\r\n"
    "\r\n"
    "Error code: Wsl/Service/CreateInstance/GetDefaultDistro/WSL_E_DEFAULT_DISTRO_NOT_FOUND\r\n";
inline constexpr std::string_view DISTRO_NOT_FOUND =
    "There is no distribution with the supplied name.\r\n"
    "Error code: Wsl/Service/WSL_E_DISTRO_NOT_FOUND\r\n";
inline constexpr std::string_view ALREADY_EXISTS =
    "A distribution with the supplied name already exists. Use --name to choose a different "
    "name.\r\n"
    "Error code: Wsl/Service/RegisterDistro/ERROR_ALREADY_EXISTS\r\n";
inline constexpr std::string_view INVALID_NAME =
    "The supplied distribution name is not valid.\r\n"
    "Error code: Wsl/Service/RegisterDistro/E_INVALIDARG\r\n";
inline constexpr std::string_view FILE_NOT_FOUND =
    "The system cannot find the file specified.\r\n"
    "Error code: Wsl/ERROR_FILE_NOT_FOUND\r\n";
inline constexpr std::string_view ACCESS_DENIED =
    "Access is denied.\r\n"
    "Error code: Wsl/ERROR_ACCESS_DENIED\r\n";
inline constexpr std::string_view PATH_NOT_FOUND =
    "The system cannot find the path specified.\r\n"
    "Error code: Wsl/Service/RegisterDistro/ERROR_PATH_NOT_FOUND\r\n";
inline constexpr std::string_view DISK_EXISTS =
    "The file exists.\r\n"
    "Error code: Wsl/Service/RegisterDistro/ERROR_FILE_EXISTS\r\n";
inline constexpr std::string_view IMPORT_FAILED =
    "The distribution could not be imported from the supplied file.\r\n"
    "Error code: Wsl/Service/RegisterDistro/WSL_E_IMPORT_FAILED\r\n";
// The real tool ends the system's success text with a space before the line end.
inline constexpr std::string_view IMPORTED =
    "Import in progress, this may take a few minutes.\r\n"
    "The operation completed successfully. \r\n";
inline constexpr std::string_view UNREGISTERED =
    "Unregistering.\r\n"
    "The operation completed successfully. \r\n";

// What the real tool adds below a usage error.
inline constexpr std::string_view USAGE_HINT =
    "\r\nPlease use 'wsl.exe --help' to get a list of supported arguments.\r\n"
    "Error code: Wsl/E_INVALIDARG\r\n";

}  // namespace korvane::wsl_emulator
