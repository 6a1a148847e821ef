// What the end-to-end tests do to a program through the accessibility tree, as a command for
// scripts (scripts/run --demo): wait until the program shows some words, or press one of its
// elements, each within a time limit.
//
//   desktop-act shown PROGRAM WORDS SECONDS
//   desktop-act press PROGRAM ROLE NAME SECONDS     (ROLE as AT-SPI names it: "push button")
//
// Exits 0 once done, 1 when the limit ran out (with what the program showed), 2 on bad usage.

#include <cstdio>
#include <string>
#include <string_view>

#include "support/accessibility.hpp"

int main(int argc, char** argv) {
    using korvane::testing::activate;
    using korvane::testing::wait_for_words;
    const auto limit = [&](int index) {
        return std::chrono::milliseconds(std::stoi(argv[index]) * 1000);
    };
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (action == "shown" && argc == 5) {
        std::string seen;
        if (wait_for_words(argv[2], argv[3], limit(4), &seen)) {
            return 0;
        }
        std::fprintf(stderr, "desktop-act: %s showed no \"%s\" within %s s; it showed:\n%s",
                     argv[2], argv[3], argv[4], seen.c_str());
        return 1;
    }
    if (action == "press" && argc == 6) {
        if (activate(argv[2], argv[3], argv[4], limit(5))) {
            return 0;
        }
        std::fprintf(stderr, "desktop-act: %s had no %s \"%s\" to press within %s s\n", argv[2],
                     argv[3], argv[4], argv[5]);
        return 1;
    }
    std::fprintf(stderr,
                 "usage: desktop-act shown PROGRAM WORDS SECONDS\n"
                 "       desktop-act press PROGRAM ROLE NAME SECONDS\n");
    return 2;
}
