// A program for the tests of the running program's arguments: arguments_probe FILE ARGS...
// writes its whole command line as current_arguments() gives it to FILE, one argument a line,
// all at once.

#include <string>

#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

int main() {
    const auto arguments = korvane::current_arguments();
    if (!arguments || arguments->size() < 2) {
        return 2;
    }
    std::string lines;
    for (const std::string& argument : *arguments) {
        lines += argument + "\n";
    }
    return korvane::write_private_file_atomically(korvane::path_of_text((*arguments)[1]), lines)
               ? 0
               : 1;
}
