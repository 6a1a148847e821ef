#include "platform/setup_program.hpp"

namespace korvane {

bool updates_through_setup_program() {
    return false;
}

// Linux updates are the program's files; nothing here asks for a setup program.
Result<std::filesystem::path> save_setup_program(std::string_view /*name*/,
                                                 std::string_view /*content*/) {
    return fail(
        "Unter Linux kommen Updates als Paket der Programmdateien, nicht als Setup-Programm");
}

}  // namespace korvane
