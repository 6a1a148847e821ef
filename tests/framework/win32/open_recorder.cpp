// A file's handler for the opener's tests: open_recorder FILE writes the path it was given, in
// UTF-8, to FILE.opened.

#include <filesystem>
#include <fstream>

#include "support/windows_text.hpp"

int main() {
    const auto args = korvane::testing::program_arguments();
    if (args.size() != 1) {
        return 2;
    }
    std::ofstream out(std::filesystem::path(korvane::testing::utf16(args[0] + ".opened")),
                      std::ios::binary);
    out << args[0];
    out.close();
    return out ? 0 : 1;
}
