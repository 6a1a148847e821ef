#pragma once
// Standard error of the whole process, redirected to a file for as long as the capture lives,
// and readable while it lasts: lines written by the program's threads can be waited for.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace korvane::testing {

class StderrCapture {
  public:
    // The folder is the capture's own, so a fixed name serves. Not mkstemp: on Windows it
    // opens the file without sharing, and the file could not be read back while it is
    // standard error.
    StderrCapture() : path_(dir_ / "stderr"), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int file =
            ::open(path_.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | BINARY, 0600);
        if (saved_ < 0 || file < 0 || ::dup2(file, STDERR_FILENO) < 0) {
            std::abort();
        }
        ::close(file);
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
    // The program's lines as it writes them: on Windows a file descriptor in text mode would
    // write each "\n" as "\r\n".
#ifdef _WIN32
    static constexpr int BINARY = O_BINARY;
#else
    static constexpr int BINARY = 0;
#endif

    TempDir dir_;
    std::filesystem::path path_;
    int saved_ = -1;
};

}  // namespace korvane::testing
