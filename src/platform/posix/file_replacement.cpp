#include "platform/file_replacement.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/file_handle.hpp"
#include "platform/paths.hpp"
#include "platform/posix/native_handle.hpp"

namespace korvane {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view STAGED_SUFFIX = ".update-new";
constexpr std::string_view OLD_SUFFIX = ".update-old";

fs::path staged_of(const fs::path& target) {
    return fs::path(target.string() + std::string(STAGED_SUFFIX));
}

fs::path old_of(const fs::path& target) {
    return fs::path(target.string() + std::string(OLD_SUFFIX));
}

// A package path that could take the place of a file the replacement writes or keeps: with
// such an entry the kept old file could be overwritten, and a roll-back would then have
// nothing to put back.
bool takes_a_working_name(const fs::path& path) {
    return std::ranges::any_of(path, [](const fs::path& segment) {
        const std::string name = segment.string();
        return name.ends_with(STAGED_SUFFIX) || name.ends_with(OLD_SUFFIX);
    });
}

std::unexpected<std::string> failed(const fs::path& path, const SysError& error) {
    return fail(fmt::format("{}: {}", display_path(path), error.text()));
}

SysResult<void> write_new_file(const fs::path& path, const PackageFile& file) {
    ::unlink(path.c_str());  // a leftover of an earlier, interrupted update
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    FileHandle handle = NativeHandle::adopt(fd);
    if (::fchmod(fd, file.mode) != 0) {  // the umask must not take the execute bits away
        return std::unexpected(SysError::last());
    }
    if (auto written = handle.write_all(file.content); !written) {
        return written;
    }
    if (::fsync(fd) != 0) {
        return std::unexpected(SysError::last());
    }
    return {};
}

}  // namespace

Result<FileReplacement> FileReplacement::stage(const fs::path& root,
                                               const std::vector<PackageFile>& files) {
    for (const PackageFile& file : files) {
        if (takes_a_working_name(file.path)) {
            return fail(fmt::format(
                "Ungueltiges Update-Paket: \"{}\" traegt einen Arbeitsnamen des Installers",
                file.path.string()));
        }
    }
    FileReplacement replacement;
    replacement.active_ = true;
    for (const PackageFile& file : files) {
        fs::path folder = root;
        for (const fs::path& segment : file.path.parent_path()) {
            folder /= segment;
            struct stat info {};
            if (::lstat(folder.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode)) {
                    return fail(fmt::format("{} ist kein Ordner", display_path(folder)));
                }
                continue;
            }
            if (::mkdir(folder.c_str(), 0755) != 0) {
                return failed(folder, SysError::last());
            }
            replacement.created_folders_.push_back(folder);
        }
        Entry entry{.target = root / file.path};
        struct stat info {};
        if (::lstat(entry.target.c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode)) {
                return fail(
                    fmt::format("{} ist keine gewoehnliche Datei", display_path(entry.target)));
            }
            entry.had_old = true;
        }
        // Recorded before the write, so that a half-written file is removed too.
        replacement.entries_.push_back(entry);
        if (auto written = write_new_file(staged_of(entry.target), file); !written) {
            return failed(staged_of(entry.target), written.error());
        }
    }
    return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : entries_(std::move(other.entries_)),
      created_folders_(std::move(other.created_folders_)),
      active_(std::exchange(other.active_, false)),
      committed_(other.committed_) {}

FileReplacement::~FileReplacement() {
    if (!active_) {
        return;
    }
    if (committed_) {
        finish();
        return;
    }
    for (const Entry& entry : entries_) {
        ::unlink(staged_of(entry.target).c_str());
    }
    remove_created_folders();
}

Result<void> FileReplacement::commit() {
    for (Entry& entry : entries_) {
        const fs::path old = old_of(entry.target);
        if (entry.had_old) {
            ::unlink(old.c_str());
            if (::link(entry.target.c_str(), old.c_str()) != 0) {
                const SysError error = SysError::last();
                undo_committed();
                return failed(old, error);
            }
        }
        if (::rename(staged_of(entry.target).c_str(), entry.target.c_str()) != 0) {
            const SysError error = SysError::last();
            ::unlink(old.c_str());
            undo_committed();
            return failed(entry.target, error);
        }
        entry.committed = true;
    }
    committed_ = true;
    return {};
}

void FileReplacement::roll_back() {
    undo_committed();
    committed_ = false;
}

void FileReplacement::finish() {
    for (const Entry& entry : entries_) {
        if (entry.had_old) {
            ::unlink(old_of(entry.target).c_str());
        }
    }
    active_ = false;
}

void FileReplacement::undo_committed() {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (!entry->committed) {
            continue;
        }
        if (entry->had_old) {
            ::rename(old_of(entry->target).c_str(), entry->target.c_str());
        } else {
            ::unlink(entry->target.c_str());
        }
        entry->committed = false;
    }
}

void FileReplacement::remove_created_folders() {
    for (auto folder = created_folders_.rbegin(); folder != created_folders_.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

}  // namespace korvane
