#pragma once
// The WSL emulator's state folder: what the emulator reads and writes, and what the test
// fixture (support/wsl_emulator.hpp) prepares. Everything is a plain file, so a test can also
// look at it or change it by hand.
//
// $WSL_EMULATOR_STATE/
//   distros                  the registered names in listing order, one a line (UTF-8, LF);
//                            the first is the default distribution. Names are looked up
//                            ignoring ASCII case, as the real tool does.
//   distros.lock             taken (flock) while --import or --unregister change the listing
//   distros.d/NAME/
//     rootfs/                the distribution's file system: root/, home/USER/, opt/, ...
//                            Inside the distribution /opt, /home and /root are these folders.
//     default-user           its default user (one line); root when the file is missing
//     location               for an imported distribution: the folder given to --import,
//                            which holds the disk marker ext4.vhdx
//     bin/                   optional: programs placed first on PATH inside the distribution
//   tools/                   wslpath and pkill, links to the emulator (made on first use)
//   invocations              one line per start of wsl.exe: its arguments (see below)
//   faults/                  knobs a test creates; checked in this order by every listing:
//     list-hang              listing sleeps until it is killed
//     list-bytes             listing prints these raw bytes and exits 0
//     list-stderr            listing fails: this message (UTF-16) on standard error, exit 255
//     list-stdout            listing fails: this message (UTF-16) on standard output, exit 255
//     import                 --import fails: this message (UTF-16) on standard output, exit 255
//     import-hang            --import writes the disk file, then sleeps until it is killed
//                            (what a cut-off import leaves: a disk, no registration)
//     exec-detached          a program run in a distribution gets a process of its own in a
//                            session of its own, which wsl.exe waits for: as on real WSL,
//                            ending wsl.exe leaves the Linux process running
//     gate                   a start whose arguments, joined by single spaces, contain this
//                            text (not empty) waits, once its invocation is written and before
//                            it does anything else, until the file is removed: a test holds
//                            one step of the program there
//
// A user exists in a distribution when it is root or rootfs/home/USER is a folder.
// The state folder must not lie below /opt, /home or /root: inside a distribution those are
// covered by the distribution's own folders.
//
// A line of `invocations` holds every argument in double quotes, separated by single spaces;
// inside the quotes a backslash escapes `"` and `\`, and \n, \r, \t and \xHH stand for the
// other control bytes. A start without arguments is an empty line.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::wsl_emulator {

inline constexpr const char* STATE_VARIABLE = "WSL_EMULATOR_STATE";
inline constexpr std::string_view DISTROS_FILE = "distros";
inline constexpr std::string_view DISTROS_LOCK = "distros.lock";
inline constexpr std::string_view DISTROS_DIR = "distros.d";
inline constexpr std::string_view ROOTFS_DIR = "rootfs";
inline constexpr std::string_view DEFAULT_USER_FILE = "default-user";
inline constexpr std::string_view LOCATION_FILE = "location";
inline constexpr std::string_view BIN_DIR = "bin";
inline constexpr std::string_view TOOLS_DIR = "tools";
inline constexpr std::string_view INVOCATIONS_FILE = "invocations";
inline constexpr std::string_view FAULTS_DIR = "faults";
inline constexpr std::string_view FAULT_LIST_HANG = "list-hang";
inline constexpr std::string_view FAULT_LIST_BYTES = "list-bytes";
inline constexpr std::string_view FAULT_LIST_STDERR = "list-stderr";
inline constexpr std::string_view FAULT_LIST_STDOUT = "list-stdout";
inline constexpr std::string_view FAULT_IMPORT = "import";
inline constexpr std::string_view FAULT_IMPORT_HANG = "import-hang";
inline constexpr std::string_view FAULT_EXEC_DETACHED = "exec-detached";
inline constexpr std::string_view FAULT_GATE = "gate";

inline std::string encode_invocation(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) {
            line += ' ';
        }
        line += '"';
        for (const char c : arg) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                line += '\\';
                line += c;
            } else if (c == '\n') {
                line += "\\n";
            } else if (c == '\r') {
                line += "\\r";
            } else if (c == '\t') {
                line += "\\t";
            } else if (byte < 0x20 || byte == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                line += hex;
            } else {
                line += c;
            }
        }
        line += '"';
    }
    return line;
}

// The arguments of one line (without its LF); nothing when the line is not in that form.
inline std::optional<std::vector<std::string>> decode_invocation(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const auto hex_value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    while (i < line.size()) {
        if (!args.empty()) {
            if (line[i] != ' ')
                return std::nullopt;
            ++i;
        }
        if (i >= line.size() || line[i] != '"')
            return std::nullopt;
        ++i;
        std::string arg;
        for (;;) {
            if (i >= line.size())
                return std::nullopt;
            const char c = line[i++];
            if (c == '"')
                break;
            if (c != '\\') {
                arg += c;
                continue;
            }
            if (i >= line.size())
                return std::nullopt;
            const char escaped = line[i++];
            switch (escaped) {
                case '"':
                case '\\':
                    arg += escaped;
                    break;
                case 'n':
                    arg += '\n';
                    break;
                case 'r':
                    arg += '\r';
                    break;
                case 't':
                    arg += '\t';
                    break;
                case 'x': {
                    if (i + 2 > line.size())
                        return std::nullopt;
                    const int high = hex_value(line[i]);
                    const int low = hex_value(line[i + 1]);
                    if (high < 0 || low < 0)
                        return std::nullopt;
                    arg += static_cast<char>(high * 16 + low);
                    i += 2;
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace korvane::wsl_emulator
