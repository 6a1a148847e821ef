#pragma once
// Programs of this machine that test set-ups run: minisign, tar, curl, openssl, node. A test
// built for Windows runs under Wine, which starts a Linux program for it but gives it neither
// the program's pipes nor its exit code, and does not wait for it. There the program runs
// through /bin/sh, which writes what it prints and its exit code into files that the test
// waits for; an argument that is an absolute Windows path is handed over as this machine's path
// of the same file.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/result.hpp"

namespace korvane::testing {

// Runs the program to its end: its standard output, or a text saying why it did not start or
// what it said when it failed.
Result<std::string> run_on_host(Command command);

#ifdef _WIN32
// This machine's path of a file the test names by its Windows path.
std::string host_path(const std::filesystem::path& path);

// Starts `/bin/sh -c SCRIPT sh ARGS...` on this machine and does not wait; gives up when it
// cannot be started. The script finds the usual folders on PATH.
void start_on_host(const std::string& script, const std::vector<std::string>& args);
#endif

}  // namespace korvane::testing
