#pragma once
// Replaces the files of the running program with those of a new version: a set of files below
// one folder, so that a failure at any step leaves the old files whole. Each new file is first
// written completely beside its target ("NAME.update-new"), then renamed over it, which swaps
// the file in one step; the old one is kept as a hard link ("NAME.update-old") until the
// replacement is finished, so that it can be put back. A set of files in which any path
// segment ends in ".update-new" or ".update-old" is refused before anything is written: such a
// file could take the place of a kept old one.
//
//   stage -> commit -> (roll_back | finish)
//
// A replacement that is dropped before `commit` removes what it staged; one dropped after
// `commit` without `roll_back` or `finish` keeps the new files and removes the old copies.
//
// Windows has no such replacement: there installing an update is the setup program's work
// (setup_program.hpp), and `stage` fails with a text that says so.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace korvane {

// A file of the new version.
struct PackageFile {
    std::filesystem::path path;  // relative to the folder, normal form
    std::uint32_t mode = 0644;   // permission bits only, where the system has them
    std::string content;
};

class FileReplacement {
  public:
    // Writes every file beside its target (making missing folders); changes no existing file.
    // Refuses, before any write, files whose paths take the working names.
    static Result<FileReplacement> stage(const std::filesystem::path& root,
                                         const std::vector<PackageFile>& files);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Renames the staged files into place. When a rename fails, the files renamed so far are
    // put back before the error is returned.
    Result<void> commit();
    // After a commit: puts the old files back and removes the new files that had no old one.
    void roll_back();
    // After a commit: removes the old copies.
    void finish();

  private:
    struct Entry {
        std::filesystem::path target;
        bool had_old = false;
        bool committed = false;
    };
    FileReplacement() = default;
    void undo_committed();
    void remove_created_folders();

    std::vector<Entry> entries_;
    std::vector<std::filesystem::path> created_folders_;  // outermost first
    bool active_ = false;
    bool committed_ = false;
};

}  // namespace korvane
