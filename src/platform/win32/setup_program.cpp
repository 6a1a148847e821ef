#include "platform/setup_program.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <string>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/wide.hpp"
#include "platform/win32/owner_only.hpp"

namespace korvane {
namespace {

// Another process of the program, or a leftover of an earlier update, may hold a name already.
constexpr unsigned FOLDER_ATTEMPTS = 100;

std::unexpected<std::string> failed(const std::filesystem::path& path, const SysError& error) {
    return fail(fmt::format("{}: {}", display_path(path), error.text()));
}

}  // namespace

bool updates_through_setup_program() {
    return true;
}

Result<std::filesystem::path> save_setup_program(std::string_view name, std::string_view content) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        return fail(fmt::format("Temporaerer Ordner: {}", SysError::last().text()));
    }
    auto owner_only = OwnerOnly::make();
    if (!owner_only) {
        return fail(fmt::format("Temporaerer Ordner: {}", owner_only.error().text()));
    }
    // The folder is made with the owner-only descriptor and must be new: one that was there
    // before could hold another user's entries or rights.
    const std::filesystem::path base(temp);
    for (unsigned attempt = 0; attempt < FOLDER_ATTEMPTS; ++attempt) {
        const std::filesystem::path folder =
            base / widen(fmt::format("{}-{}-{}", name, GetCurrentProcessId(), attempt));
        if (!CreateDirectoryW(folder.c_str(), owner_only->attributes())) {
            const SysError error = SysError::last();
            if (error.code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return failed(folder, error);
        }
        const std::filesystem::path program = folder / widen(fmt::format("{}.exe", name));
        if (auto written = write_private_file_atomically(program, content); !written) {
            RemoveDirectoryW(folder.c_str());
            return failed(program, written.error());
        }
        return program;
    }
    return fail(fmt::format("{}: kein freier Ordnername fuer {}", display_path(base), name));
}

}  // namespace korvane
