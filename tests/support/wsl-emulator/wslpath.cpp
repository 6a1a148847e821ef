// wslpath inside a distribution: Windows paths to the distribution's and back.
//   -u (the default)  C:\a\b -> /mnt/c/a/b; \\wsl.localhost\NAME\x -> /x; a POSIX path stays
//   -w                /mnt/c/a/b -> C:\a\b; any other path -> \\wsl.localhost\NAME\...
//   -m                as -w with forward slashes
//   -a                make a relative POSIX path absolute (-w and -m always do)
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "emulator.hpp"

namespace korvane::wsl_emulator {
namespace {

// Written to standard error with exit status 1.
int usage() {
    write_all(STDERR_FILENO,
              "wslpath: Invalid argument\n"
              "Usage:\n"
              "    -a    force result to absolute path format\n"
              "    -u    translate from a Windows path to a WSL path (default)\n"
              "    -w    translate from a WSL path to a Windows path\n"
              "    -m    translate from a WSL path to a Windows path, with '/' instead of '\\'\n"
              "\n"
              "EX: wslpath 'c:\\users'\n");
    return 1;
}

// Empty when WSL_DISTRO_NAME is unset.
std::string distro_name() {
    const char* name = std::getenv("WSL_DISTRO_NAME");
    return name != nullptr ? name : "";
}

// Accepts "C:", "C:\x" and "c:/x", and rejects "C:x".
bool is_drive_path(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string with_slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

// For example, "C:\a\b\" gives "/mnt/c/a/b", and both "C:" and "C:\" give "/mnt/c". A path
// starting with '/' is returned as given.
std::optional<std::string> to_linux(std::string_view path) {
    if (path.starts_with('/')) {
        return std::string(path);
    }
    if (is_drive_path(path)) {
        std::string rest = with_slashes(path.substr(2));
        while (rest.ends_with('/')) {
            rest.pop_back();
        }
        return "/mnt/" + std::string(1, char(std::tolower(static_cast<unsigned char>(path[0])))) +
               rest;
    }
    const std::string slashed = with_slashes(path);
    // The host prefix matches regardless of case, so "\\WSL$\Name\x" is handled too.
    for (const std::string_view host : {"//wsl.localhost/", "//wsl$/"}) {
        if (slashed.size() >= host.size() &&
            std::equal(host.begin(), host.end(), slashed.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            const std::string rest = slashed.substr(host.size());
            const std::size_t slash = rest.find('/');
            const std::string name = rest.substr(0, slash);
            const std::string own = distro_name();
            if (name.size() != own.size() ||
                !std::equal(name.begin(), name.end(), own.begin(),
                            [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
                return std::nullopt;  // another distribution's file system is not mounted here
            }
            // "\\wsl.localhost\Name" gives "/", and "\\wsl.localhost\Name\etc" gives "/etc".
            return slash == std::string::npos ? "/" : rest.substr(slash);
        }
    }
    // Any other text, such as a relative path, is returned with its backslashes turned into
    // slashes.
    return slashed;
}

// The path is made absolute and normalised, and a trailing slash is dropped except from "/". For
// example, "/mnt/c/a" gives "C:\a", "/mnt/c" gives "C:\", and "/etc" gives
// "\\wsl.localhost\NAME\etc".
std::string to_windows(std::string_view path, char separator) {
    std::string absolute =
        std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
    if (absolute.size() > 1 && absolute.ends_with('/')) {
        absolute.pop_back();
    }
    std::string out;
    const std::string_view text = absolute;
    // Only single-letter names under /mnt count as drives, so "/mnt/cd/x" goes through
    // wsl.localhost.
    if (text.starts_with("/mnt/") && text.size() >= 6 &&
        std::isalpha(static_cast<unsigned char>(text[5])) && (text.size() == 6 || text[6] == '/')) {
        out = std::string(1, char(std::toupper(static_cast<unsigned char>(text[5])))) + ":" +
              (text.size() == 6 ? "/" : std::string(text.substr(6)));
    } else {
        out = "//wsl.localhost/" + distro_name() + absolute;
    }
    for (char& c : out) {
        if (c == '/') {
            c = separator;
        }
    }
    return out;
}

}  // namespace

// Options are read only until the path. A later -u, -w or -m overrides an earlier one, and any
// further argument is a usage error.
int wslpath_main(const std::vector<std::string>& args) {
    char mode = 'u';
    bool absolute = false;
    std::optional<std::string> path;
    for (const std::string& arg : args) {
        // Once the path is set, even "-w" counts as a second path and gives the usage text.
        if (!path && arg.size() == 2 && arg[0] == '-' &&
            std::string_view("uwma").find(arg[1]) != std::string_view::npos) {
            if (arg[1] == 'a') {
                absolute = true;
            } else {
                mode = arg[1];
            }
        } else if (!path) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (!path || path->empty()) {
        return usage();
    }
    std::string result;
    if (mode == 'u') {
        const auto converted = to_linux(*path);
        if (!converted) {
            write_all(STDERR_FILENO, "wslpath: " + *path + ": Invalid argument\n");
            return 1;
        }
        // -a matters only with -u, since the to_windows branch always makes the path absolute.
        result = absolute ? std::filesystem::absolute(*converted).lexically_normal().string()
                          : *converted;
    } else {
        result = to_windows(*path, mode == 'w' ? '\\' : '/');
    }
    write_all(STDOUT_FILENO, result + "\n");
    return 0;
}

}  // namespace korvane::wsl_emulator
