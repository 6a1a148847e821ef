#include "platform/file_replacement.hpp"

namespace korvane {

// No replacement is ever staged here, so the members after `stage` have nothing to work on.
Result<void> FileReplacement::available() {
    return fail(
        "Unter Windows spielt das Setup-Programm Updates ein; dieses Programm ersetzt seine "
        "Dateien nicht selbst");
}

Result<FileReplacement> FileReplacement::stage(const std::filesystem::path& /*root*/,
                                               const std::vector<PackageFile>& /*files*/) {
    return std::unexpected(available().error());
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;

FileReplacement::~FileReplacement() = default;

Result<void> FileReplacement::commit() {
    return available();
}

void FileReplacement::roll_back() {}

void FileReplacement::finish() {}

}  // namespace korvane
