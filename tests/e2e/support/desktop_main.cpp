// The main of the end-to-end test programs: each runs on a desktop of its own. Started without
// one (as CTest starts it), the program starts itself again under tests/e2e/with-desktop,
// which gives it a fresh X server and session bus; listing the tests needs no desktop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifndef WITH_DESKTOP
#error "WITH_DESKTOP must name tests/e2e/with-desktop"
#endif

namespace {

constexpr const char* ON_DESKTOP = "KORVANE_E2E_ON_DESKTOP";

bool only_listing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(ON_DESKTOP) == nullptr && !only_listing(argc, argv)) {
        ::setenv(ON_DESKTOP, "1", 1);
        std::vector<char*> command{const_cast<char*>(WITH_DESKTOP)};
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        ::execv(WITH_DESKTOP, command.data());
        std::perror(WITH_DESKTOP);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
