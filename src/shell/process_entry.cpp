// The process entry, in a file of its own: it is the one place that asks for the desktop
// program's backend, so programs that build the application on another backend (the tests)
// do not link it.
#include <fmt/format.h>

#include <cstdlib>

#include "platform/executable.hpp"
#include "shell/app_entry.hpp"

namespace korvane {

void app_entry(framework::AppContext context) {
    auto args = current_arguments();
    if (!args) {
        fmt::print(stderr, "korvane desktop: {}\n", args.error());
        std::exit(EXIT_FAILURE);
    }
    auto app =
        app_builder(std::move(*args)).build(std::move(context), framework::make_default_backend());
    if (!app) {
        fmt::print(stderr, "korvane desktop: {}\n", app.error());
        std::exit(EXIT_FAILURE);
    }
    // Threads that the exit did not wait for (an opening of window `app`, an update round, a
    // supervisor thread still in a long step) may still use the program's static objects, so
    // the process ends without destroying them.
    app->handle().end_process(app->run(on_run_event));
}

}  // namespace korvane
