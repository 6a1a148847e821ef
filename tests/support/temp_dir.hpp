#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it, and
// reading and writing whole files in tests.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace korvane::testing {

class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("korvane-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
            } else if (attempt == 100) {
                std::abort();
            }
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const {
        return path_;
    }
    std::filesystem::path operator/(const std::filesystem::path& rest) const {
        return path_ / rest;
    }

  private:
    std::filesystem::path path_;
};

// Writes the file whole (made or emptied first). The descriptor is closed on exec: a process
// that another thread starts meanwhile must not keep the file open for writing, or starting
// the file as a program fails ("Text file busy").
inline void write_text(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
#ifdef _WIN32
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) {
        std::abort();
    }
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::abort();
    }
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
#endif
}

#ifdef _WIN32
// Windows has no mode that makes a file a program: the file is all there is.
inline void write_program(const std::filesystem::path& path, std::string_view script) {
    write_text(path, script);
}
#else
// A program for a test: the script, executable. A child process puts it in place, so that no
// process another thread starts meanwhile can hold it open for writing, even for the moment
// between its fork and its exec (starting the program would fail: "Text file busy").
inline void write_program(const std::filesystem::path& path, std::string_view script) {
    const std::filesystem::path draft = path.string() + ".draft";
    write_text(draft, script);
    const auto installed =
        run_to_end({.program = "install", .args = {"-m", "0755", draft.string(), path.string()}});
    if (!installed || !installed->status.success()) {
        std::abort();
    }
    std::filesystem::remove(draft);
}
#endif

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvane::testing
