// Plays the setup program in the update tests on Windows: writes its command line as
// current_arguments() gives it (its own path first) to the file that KORVANE_SETUP_STANDIN_RECORD
// names, one argument a line, after a line "cleaned-up" when the file RECORD.cleaned-up was
// there when it started; then ends.

#include <filesystem>
#include <string>

#include "platform/env.hpp"
#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

int main() {
    const auto record = korvane::env_var("KORVANE_SETUP_STANDIN_RECORD");
    const auto arguments = korvane::current_arguments();
    if (!record || !arguments) {
        return 2;
    }
    const std::filesystem::path path = korvane::path_of_text(*record);
    std::string lines;
    if (std::filesystem::exists(korvane::path_of_text(*record + ".cleaned-up"))) {
        lines += "cleaned-up\n";
    }
    for (const std::string& argument : *arguments) {
        lines += argument + "\n";
    }
    return korvane::write_private_file_atomically(path, lines) ? 0 : 1;
}
