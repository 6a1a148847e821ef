// Stands in for korvane-desktop.exe in the tests of the setup's update path (setup_test.cpp),
// which need a program they steer without a display: one that ends exactly when told, so that
// the setup's wait and its giving up can be seen, and that writes down each start with its
// version, which the real program shows nowhere a test can read without its page.
// STANDIN_VERSION tells its builds apart. The real program's install, start and uninstall are
// installed_program_test.cpp's.
//
//   program_standin --register   registers the URL scheme and start at login as the program
//                                does at its start (the platform's own functions), then ends
//   program_standin              appends a line "VERSION" to the file that
//                                KORVANE_PROGRAM_STANDIN_RECORD names, then runs until the
//                                file RECORD.quit exists (two minutes at most)

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "config/app_context.hpp"
#include "config/identity.hpp"
#include "platform/autostart.hpp"
#include "platform/env.hpp"
#include "platform/file_handle.hpp"
#include "platform/paths.hpp"
#include "platform/url_scheme.hpp"

int main(int argc, char** argv) {
    using namespace korvane;
    if (argc == 2 && std::string_view(argv[1]) == "--register") {
        const DesktopApp app{.identifier = std::string(APP_IDENTIFIER),
                             .name = std::string(PRODUCT_NAME),
                             .icon_png = {}};
        return register_url_scheme(app, DEEP_LINK_SCHEME) && enable_autostart(app) ? 0 : 1;
    }
    const auto record = env_var("KORVANE_PROGRAM_STANDIN_RECORD");
    if (!record) {
        return 2;
    }
    auto file = FileHandle::open_append(path_of_text(*record));
    if (!file || !file->write_all(std::string(STANDIN_VERSION) + "\n")) {
        return 1;
    }
    file->close();
    const std::filesystem::path quit = path_of_text(*record + ".quit");
    for (int slice = 0; slice < 1200 && !std::filesystem::exists(quit); ++slice) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
