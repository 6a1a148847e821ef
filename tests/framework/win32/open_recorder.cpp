// A file's handler for the opener's tests: open_recorder FILE writes the path it was given, in
// UTF-8, to FILE.opened.

#include <cstdio>

#include "support/windows_text.hpp"

int main() {
    const auto args = korvane::testing::program_arguments();
    if (args.size() != 1) {
        return 2;
    }
    FILE* out = _wfopen(korvane::testing::utf16(args[0] + ".opened").c_str(), L"wb");
    if (out == nullptr) {
        return 1;
    }
    std::fputs(args[0].c_str(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
