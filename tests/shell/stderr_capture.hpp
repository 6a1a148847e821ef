#pragma once
// Standard error of the whole process, redirected to a file for as long as the capture lives,
// and readable while it lasts: lines written by the program's threads can be waited for.

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace korvane::testing {

class StderrCapture {
  public:
    StderrCapture() : saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        std::string pattern = (dir_ / "stderr-XXXXXX").string();
        const int file = ::mkstemp(pattern.data());
        if (saved_ < 0 || file < 0 || ::dup2(file, STDERR_FILENO) < 0) {
            std::abort();
        }
        ::close(file);
        path_ = pattern;
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

    // Everything written so far.
    std::string text() const {
        std::fflush(stderr);
        return read_text(path_);
    }

  private:
    TempDir dir_;
    std::filesystem::path path_;
    int saved_ = -1;
};

}  // namespace korvane::testing
