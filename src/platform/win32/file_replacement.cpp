#include "platform/file_replacement.hpp"

namespace korvane {
namespace {

std::unexpected<std::string> setup_program_installs() {
    return fail(
        "Unter Windows spielt das Setup-Programm Updates ein; dieses Programm ersetzt seine "
        "Dateien nicht selbst");
}

}  // namespace

// No replacement is ever staged here, so the members after `stage` have nothing to work on.
Result<FileReplacement> FileReplacement::stage(const std::filesystem::path& /*root*/,
                                               const std::vector<PackageFile>& /*files*/) {
    return setup_program_installs();
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;

FileReplacement::~FileReplacement() = default;

Result<void> FileReplacement::commit() {
    return setup_program_installs();
}

void FileReplacement::roll_back() {}

void FileReplacement::finish() {}

}  // namespace korvane
