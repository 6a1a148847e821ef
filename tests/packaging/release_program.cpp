// korvane-desktop.exe as a release of the update test (installed_program_test.cpp): the real
// program, built as version RELEASE_VERSION, whose updater asks the endpoint and trusts the
// signing key that the test names in the environment, which the setup it starts and the
// program that setup starts again inherit:
//
//   KORVANE_TEST_UPDATE_ENDPOINT    the update endpoint, as the build setting has it
//   KORVANE_TEST_UPDATE_PUBLIC_KEY  the updater's "pubkey" setting
//
// Without both it ends at once with 2. A release build names its endpoint and key at build
// time only; no program but this one reads them from outside.

#include <string>
#include <utility>

#include "config/local_page.hpp"
#include "platform/env.hpp"
#include "shell/app_entry.hpp"

int main() {
    using namespace korvane;
    const auto endpoint = env_var("KORVANE_TEST_UPDATE_ENDPOINT");
    const auto public_key = env_var("KORVANE_TEST_UPDATE_PUBLIC_KEY");
    if (!endpoint || !public_key) {
        return 2;
    }
    auto context = compiled_context(local_page_assets());
    context.package.version = RELEASE_VERSION;
    context.plugin_settings["updater"] = {{"endpoints", {*endpoint}}, {"pubkey", *public_key}};
    app_entry(std::move(context));
}
