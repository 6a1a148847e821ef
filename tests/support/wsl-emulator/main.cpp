// The emulator's entry: the name it was started under picks the tool, so that the links in a
// distribution's tools folder (wslpath, pkill) and the wsl.exe of a test's System32 are all
// this one program.
#include <string>
#include <string_view>
#include <vector>

#include "emulator.hpp"

int main(int argc, char** argv) {
    std::string_view name = argc > 0 ? argv[0] : "wsl.exe";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (name == "wslpath") {
        return korvane::wsl_emulator::wslpath_main(args);
    }
    if (name == "pkill") {
        return korvane::wsl_emulator::pkill_main(args);
    }
    return korvane::wsl_emulator::wsl_main(args);
}
