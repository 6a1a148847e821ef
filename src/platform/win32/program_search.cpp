#include "platform/win32/program_search.hpp"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/env.hpp"
#include "platform/paths.hpp"

namespace korvane {
namespace {

std::filesystem::path system_folder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length < folder.size()) {
            folder.resize(length);  // 0 on failure: then no system folder is looked in
            return folder;
        }
        folder.resize(length);
    }
}

// The absolute folders of PATH, in their order; quotes around a folder are the user's.
std::vector<std::filesystem::path> path_folders() {
    std::vector<std::filesystem::path> folders;
    const auto value = env_var("PATH");
    if (!value) {
        return folders;
    }
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
            entry = entry.substr(1, entry.size() - 2);
        }
        std::filesystem::path folder = path_of_text(entry);
        if (folder.is_absolute()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

}  // namespace

SysResult<std::filesystem::path> find_program(const std::filesystem::path& program) {
    if (program.has_parent_path()) {
        return program;
    }
    std::filesystem::path name = program;
    if (!name.has_extension()) {
        name += L".exe";
    }
    std::vector<std::filesystem::path> folders{system_folder()};
    std::ranges::move(path_folders(), std::back_inserter(folders));
    for (const auto& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        std::error_code error;
        const std::filesystem::path candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return sys_fail(ERROR_FILE_NOT_FOUND);
}

}  // namespace korvane
