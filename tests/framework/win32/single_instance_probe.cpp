// A launch of a program for the single-instance tests: single_instance_probe APP_ID ARGS...
// Takes the single instance of APP_ID with its own path and ARGS as its arguments: hands them to
// the running instance, or becomes the first and gives the instance up again at once. Its exit
// code tells which (single_instance_probe.hpp).

#include "single_instance_probe.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/win32/single_instance_guard.hpp"
#include "support/windows_text.hpp"

int main() {
    using namespace korvane;
    auto args = testing::program_arguments();
    if (args.empty()) {
        std::fputs("single_instance_probe APP_ID ARGS...\n", stderr);
        return testing::PROBE_FAILED;
    }
    const std::string app_id = args.front();
    wchar_t own_path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own_path, MAX_PATH);
    args.front() = testing::utf8(own_path);
    auto guard = framework::win32::SingleInstanceGuard::acquire(
        app_id, args, [](const std::vector<std::string>&, const std::filesystem::path&) {},
        [] { std::exit(testing::PROBE_HANDED_OVER); });
    if (!guard) {
        std::fprintf(stderr, "%s\n", guard.error().c_str());
        return testing::PROBE_FAILED;
    }
    return testing::PROBE_FIRST;
}
